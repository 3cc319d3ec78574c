// Reading the followed log's progress off the screen. The writer gives its
// lines one of three tones in turn, a new one every phase (a quarter of a
// second): lines that say "error" (the dialog draws them rose), "warn"
// (amber) and neither (the text colour). The newest line's tone on screen
// tells which phase the window shows, so the time from writing a phase's
// first line to seeing it is the delay of the window behind the writer.
#pragma once

#include "window_watch.hpp"

#include <optional>
#include <string>

namespace lumavane::bench {

enum class Tone { error = 0, warning = 1, plain = 2 };

// The tone of phase k.
inline Tone tone_of_phase(long k) { return static_cast<Tone>(k % 3); }

// The word that gives a line its tone.
const char* tone_word(Tone t);

// The tone of the text in a grab of one row: rose or amber when enough of
// its pixels are, plain when the row holds other ink only, nothing when it
// is empty.
std::optional<Tone> row_tone(const Grab& row);

// Follows the phases shown from the tones seen in order: a tone one step on
// is the next phase, two steps on skipped one (a frame took longer than a
// phase); the same tone is the same phase. Before the first phase the log
// shows plain lines: phase -1.
class PhaseTracker {
 public:
  // The phase now shown after seeing `tone`, and whether it is new.
  bool see(Tone tone);
  long phase() const { return phase_; }

 private:
  long phase_ = -1;
};

}  // namespace lumavane::bench

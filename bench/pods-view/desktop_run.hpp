// The desktop program under X (xvfb-run) opening its Pods view: a click on
// the sidebar's "Pods" entry, then the window watched until the rows stand.
#pragma once

#include <string>

namespace lumavane::bench {

struct DesktopRun {
  double first_rows_ms = -1;    // click to the first frame of the settled view
  long peak_rss_kb = 0;         // the program
  long web_peak_rss_kb = 0;     // its web process
  long engine_peak_rss_kb = 0;  // its engine
  std::string why;              // when first_rows_ms < 0
};

// The click point comes from LUMAVANE_PODS_ENTRY ("x,y" in the window, as
// pods-view.bench.ts prints it for the same 1280 x 800 page).
// The window is watched for at least `watch_ms` after the click, so a long
// still "loading" state is not taken for the settled view.
DesktopRun desktop_pods_view(const std::string& program, const std::string& engine, double watch_ms);

}  // namespace lumavane::bench

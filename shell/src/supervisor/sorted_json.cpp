/*
 * Rewrites JSON text with sorted object members while parsing it once. boost's basic_parser calls
 * SortingWriter for each token, and the writer appends compact text through out_, noting in a
 * stack of frames where each member starts and ends. When an object closes with names out of
 * order, its bytes are rearranged inside the output. In split mode out_ moves from one top-level
 * member's own string to the next, and the outer object's braces and names are not written. Both
 * public functions return an empty result on a parse error.
 */
#include "sorted_json.hpp"

#include "json_escape.hpp"

#include <boost/json/array.hpp>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace lumavane::supervisor {

namespace json = boost::json;
using boost::system::error_code;

namespace {

// One member of an open object, by its place in the output.
struct Member {
  // Places are offsets, not pointers, because the output string may reallocate while it grows.
  std::size_t begin = 0;    // the opening quote of its name
  std::size_t end = 0;      // just past its value
  std::size_t name_at = 0;  // the name as written, without quotes
  std::size_t name_size = 0;
  bool escaped = false;  // written form differs from the name: compare `decoded`
  std::string decoded;
};

// State of one open array or object. Frames are reused by depth, so open() has to reset every
// field.
struct Frame {
  bool object = false;
  bool out_of_order = false;
  std::size_t begin = 0;  // just past "{" or "["
  std::size_t count = 0;  // members or elements so far
  std::vector<Member> members;
};

// basic_parser handler writing the sorted text as the events arrive. With
// `split_top_level`, the members of a top-level object are written each into
// its own text and the object itself nowhere.
class SortingWriter {
 public:
  // basic_parser reads these limits from its handler; taking them from the boost::json containers
  // refuses the same oversized input as a normal parse.
  static constexpr std::size_t max_object_size = json::object::max_size();
  static constexpr std::size_t max_array_size = json::array::max_size();
  static constexpr std::size_t max_key_size = json::string::max_size();
  static constexpr std::size_t max_string_size = json::string::max_size();

  SortingWriter(std::size_t input_size, bool split_top_level)
      : reserve_(input_size + envelope_room), split_(split_top_level) {
    // Split mode skips this, since on_key reserves room in each member's string instead.
    if (!split_) text_.reserve(reserve_);
  }

  std::string take_text() { return std::move(text_); }
  TopLevelMembers take_members() {
    TopLevelMembers result;
    result.is_object = top_is_object_;
    result.members = std::move(top_members_);
    return result;
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code&) {
    if (split_ && depth_ == 0) {
      top_is_object_ = true;
      open(true);
      return true;
    }
    begin_value();
    *out_ += '{';
    open(true);
    return true;
  }

  bool on_object_end(std::size_t, error_code&) {
    Frame& frame = frames_[depth_ - 1];
    if (in_top_object()) {
      finish_top_member();
      sort_top_members();
      --depth_;
      return true;
    }
    // The last member has no following name to close it, so its end is set here. Reordering comes
    // before the closing brace because reorder cuts the output off after the last kept member.
    if (frame.count > 0) frame.members.back().end = out_->size();
    if (frame.out_of_order) reorder(frame);
    *out_ += '}';
    --depth_;
    return true;
  }

  bool on_array_begin(error_code&) {
    begin_value();
    *out_ += '[';
    open(false);
    return true;
  }

  bool on_array_end(std::size_t, error_code&) {
    *out_ += ']';
    --depth_;
    return true;
  }

  bool on_key_part(json::string_view s, std::size_t, error_code&) {
    key_part(s);
    return true;
  }

  bool on_key(json::string_view s, std::size_t, error_code&) {
    key_part(s);
    key_started_ = false;
    if (in_top_object()) {
      // The previous member is finished before push_back, which may move the strings; out_ is then
      // pointed at the new last one. Any single member may hold nearly the whole input, hence the
      // full reserve for each.
      finish_top_member();
      top_members_.push_back({key_, {}});
      out_ = &top_members_.back().json;
      out_->reserve(reserve_);
      return true;
    }
    Frame& frame = frames_[depth_ - 1];
    Member& member = frame.members.back();
    member.name_size = out_->size() - member.name_at;
    // An escape is longer than the byte it stands for, so equal lengths mean the written name can
    // be compared directly. The name a"b has 3 bytes but is written with 4, so its decoded form is
    // kept.
    if (member.name_size != key_.size()) {
      member.escaped = true;
      member.decoded = key_;
    }
    *out_ += "\":";
    // Comparing neighbours is enough to detect disorder. Equal names also set the flag, because
    // duplicates are removed only in reorder.
    if (frame.count > 1 && !(name_of(frame.members[frame.count - 2]) < name_of(member))) frame.out_of_order = true;
    return true;
  }

  bool on_string_part(json::string_view s, std::size_t, error_code&) {
    string_part(s);
    return true;
  }

  bool on_string(json::string_view s, std::size_t, error_code&) {
    string_part(s);
    *out_ += '"';
    string_started_ = false;
    return true;
  }

  bool on_number_part(json::string_view s, error_code&) {
    number_part(s);
    return true;
  }
  bool on_int64(std::int64_t, json::string_view s, error_code&) { return number_end(s); }
  bool on_uint64(std::uint64_t, json::string_view s, error_code&) { return number_end(s); }
  bool on_double(double, json::string_view s, error_code&) { return number_end(s); }

  bool on_bool(bool b, error_code&) {
    begin_value();
    *out_ += b ? "true" : "false";
    return true;
  }
  bool on_null(error_code&) {
    begin_value();
    *out_ += "null";
    return true;
  }

  bool on_comment_part(json::string_view, error_code&) { return true; }
  bool on_comment(json::string_view, error_code&) { return true; }

 private:
  // True only directly inside the split object; nested objects at greater depth are written and
  // sorted like any other.
  bool in_top_object() const { return split_ && top_is_object_ && depth_ == 1; }

  void open(bool object) {
    // depth_, not frames_.size(), counts the open levels. Closed frames stay allocated so their
    // member tables can be reused. Growing the vector invalidates Frame references held across
    // this call.
    if (frames_.size() == depth_) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.object = object;
    frame.out_of_order = false;
    frame.begin = out_->size();
    frame.count = 0;
    frame.members.clear();
  }

  // Array elements are separated here; object members at their names.
  void begin_value() {
    // A top-level value needs no separator, and an object's value follows a colon, so only array
    // elements get a comma here.
    if (depth_ == 0) return;
    Frame& frame = frames_[depth_ - 1];
    if (frame.object) return;
    if (frame.count++ > 0) *out_ += ',';
  }

  void key_part(json::string_view s) {
    // A name may arrive in several pieces, and only the first opens the member. The previous
    // member ends before the comma, so members can be moved without their separators. In
    // {"b":1,"a":2}, b covers offsets 1 to 6 and a covers 7 to 12, ends excluded.
    if (!key_started_) {
      key_started_ = true;
      key_.clear();
      if (!in_top_object()) {
        Frame& frame = frames_[depth_ - 1];
        if (frame.count > 0) {
          frame.members.back().end = out_->size();
          *out_ += ',';
        }
        ++frame.count;
        Member& member = frame.members.emplace_back();
        member.begin = out_->size();
        *out_ += '"';
        member.name_at = out_->size();
      }
    }
    key_.append(s.data(), s.size());
    if (!in_top_object()) append_json_escaped(*out_, s);
  }

  void string_part(json::string_view s) {
    // The flag makes the opening quote appear once however many pieces arrive; an empty string
    // still gets both quotes through on_string.
    if (!string_started_) {
      string_started_ = true;
      begin_value();
      *out_ += '"';
    }
    append_json_escaped(*out_, s);
  }

  void number_part(json::string_view s) {
    if (!number_started_) {
      number_started_ = true;
      begin_value();
    }
    out_->append(s.data(), s.size());
  }

  bool number_end(json::string_view s) {
    number_part(s);
    number_started_ = false;
    return true;
  }

  std::string_view name_of(const Member& member) const {
    if (member.escaped) return member.decoded;
    // The view points into the output, so it must not be kept across an append or a move of the
    // bytes.
    return {out_->data() + member.name_at, member.name_size};
  }

  // Writes the members again in name order where they stand. Only the
  // largest member is moved in place; the others pass through `scratch_`, so
  // the extra memory is what the object holds besides its largest member.
  void reorder(Frame& frame) {
    // Example: {"b":1,"a":2,"b":3} has members 0, 1 and 2 at offsets 1, 7 and 13. Sorting gives 1,
    // 0, 2; member 0 is dropped because the equal name 2 follows it. Member 1 is the first of the
    // largest, so it is moved to offset 1, while member 2 goes through scratch_ to offset 7. The
    // text is then cut at offset 12, ready for the closing brace.
    std::vector<Member>& members = frame.members;
    order_.resize(members.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // By name, then by place: stable without the temporary buffer of stable_sort.
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      const int by_name = name_of(members[a]).compare(name_of(members[b]));
      return by_name != 0 ? by_name < 0 : a < b;
    });
    // Of equal names the last written stays, as in a parsed object.
    kept_.clear();
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (i + 1 < order_.size() && name_of(members[order_[i]]) == name_of(members[order_[i + 1]])) continue;
      kept_.push_back(order_[i]);
    }
    const auto size_of = [&](std::size_t m) { return members[m].end - members[m].begin; };
    const std::size_t largest =
        *std::max_element(kept_.begin(), kept_.end(), [&](auto a, auto b) { return size_of(a) < size_of(b); });

    // The smaller members must be saved before the largest is moved, because that move may
    // overwrite them.
    scratch_.clear();
    scratch_at_.resize(members.size());
    for (std::size_t m : kept_) {
      if (m == largest) continue;
      scratch_at_[m] = scratch_.size();
      scratch_.append(*out_, members[m].begin, size_of(m));
    }
    char* data = out_->data();
    std::size_t at = frame.begin;
    for (std::size_t m : kept_) {
      // Source and target can overlap, which memmove allows. The extra 1 in each step leaves room
      // for a comma.
      if (m == largest) std::memmove(data + at, data + members[m].begin, size_of(m));
      at += size_of(m) + 1;
    }
    at = frame.begin;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      const std::size_t m = kept_[i];
      if (i > 0) data[at++] = ',';
      if (m != largest) std::memcpy(data + at, scratch_.data() + scratch_at_[m], size_of(m));
      at += size_of(m);
    }
    // Dropping duplicates shortens the object, so the leftover bytes behind it are cut off.
    out_->resize(at);
  }

  void finish_top_member() {
    // At the first name, or in an empty object, there is nothing to finish yet.
    if (top_members_.empty()) return;
    std::string& json = top_members_.back().json;
    // Small members give back the room reserved for a large one.
    if (json.size() < json.capacity() / 2) json.shrink_to_fit();
    out_ = &discarded_;
  }

  void sort_top_members() {
    // Stability keeps equal names in arrival order, so the loop below, which skips a member when
    // the next has the same name, keeps the last one given.
    std::stable_sort(top_members_.begin(), top_members_.end(),
                     [](const SortedMember& a, const SortedMember& b) { return a.name < b.name; });
    std::vector<SortedMember> kept;
    kept.reserve(top_members_.size());
    for (std::size_t i = 0; i < top_members_.size(); ++i) {
      if (i + 1 < top_members_.size() && top_members_[i].name == top_members_[i + 1].name) continue;
      kept.push_back(std::move(top_members_[i]));
    }
    top_members_ = std::move(kept);
  }

  std::size_t reserve_;
  bool split_;
  std::string text_;
  std::string discarded_;
  // Uses split_, text_ and discarded_, which must stay declared above it. It may point into the
  // writer itself, so a copied or moved writer would still write to the old one.
  std::string* out_ = split_ ? &discarded_ : &text_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::string key_;
  bool key_started_ = false;
  bool string_started_ = false;
  bool number_started_ = false;
  bool top_is_object_ = false;
  std::vector<SortedMember> top_members_;
  // Working tables of reorder, kept as members so their memory serves later objects too.
  std::vector<std::size_t> order_, kept_, scratch_at_;
  std::string scratch_;
};

// Runs the writer over the whole text as boost::json::parse does, so the
// same texts are refused with the same errors.
template <class Take>
auto write_sorted(std::string_view text, bool split_top_level, error_code& ec, Take take) {
  // The arguments after the options go to the SortingWriter constructor.
  json::basic_parser<SortingWriter> parser(json::parse_options{}, text.size(), split_top_level);
  // Passing false says no more input follows, so a truncated text is an error rather than a pause.
  // For "1 2" the parser stops before the 2, and the unread rest becomes extra_data.
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (!ec && used < text.size()) ec = json::error::extra_data;
  return take(parser.handler());
}

}  // namespace

// Returns null when the name is absent; the pointer is valid only while the members vector is
// unchanged.
SortedMember* TopLevelMembers::find(std::string_view name) {
  for (auto& member : members)
    if (member.name == name) return &member;
  return nullptr;
}

std::string sorted_json(std::string_view text, error_code& ec) {
  std::string sorted = write_sorted(text, false, ec, [](SortingWriter& w) { return w.take_text(); });
  // Discards the partial output written before the error was met.
  if (ec) return {};
  return sorted;
}

TopLevelMembers sorted_top_level_members(std::string_view text, error_code& ec) {
  TopLevelMembers members = write_sorted(text, true, ec, [](SortingWriter& w) { return w.take_members(); });
  if (ec) return {};
  return members;
}

}  // namespace lumavane::supervisor

#pragma once
// The rows of a list written as compact JSON text as each object is read,
// and put in namespace-then-name order at the end. A row's text is a
// fraction of the row as a record or a JSON value, so twenty thousand rows
// are held once, small, and the reply line takes the text over without a
// copy.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace lumavane::cluster::config {

class RowsText {
 public:
  // One row: its namespace and name (the order) and its JSON value.
  void add(std::string_view ns, std::string_view name, const boost::json::value& row);
  // One row already written as compact JSON text.
  void add_text(std::string_view ns, std::string_view name, std::string_view row);
  std::size_t size() const { return index_.size(); }

  // {"items":[...],"totalCount":n} in pieces, rows ordered by namespace, then
  // name, byte by byte; the rows are moved out.
  std::vector<std::string> take_text() &&;

 private:
  struct Entry {
    std::uint32_t key = 0;  // in keys_: the namespace, then the name
    std::uint32_t ns_size = 0;
    std::uint32_t name_size = 0;
    std::uint32_t piece = 0;
    std::uint32_t offset = 0;  // the row's text in pieces_[piece]
    std::uint32_t text_size = 0;
  };
  std::string_view ns_of(const Entry& e) const { return std::string_view(keys_).substr(e.key, e.ns_size); }
  std::string_view name_of(const Entry& e) const {
    return std::string_view(keys_).substr(e.key + e.ns_size, e.name_size);
  }
  bool before(const Entry& a, const Entry& b) const;
  // The piece the next row's text is appended to; end_row() then records its size.
  std::string& begin_row(std::string_view ns, std::string_view name);
  void end_row();

  // Rows in the order they came, comma-separated, in pieces of about a megabyte.
  std::vector<std::string> pieces_;
  std::vector<Entry> index_;
  std::string keys_;
};

// The rows' whole object as a JSON value (a copy of the rows is read).
boost::json::value rows_value(const RowsText& rows);

}  // namespace lumavane::cluster::config

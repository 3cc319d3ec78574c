/*
 * Gathers list rows as JSON text in large pieces and keeps a small index saying where each row
 * lies and which namespace and name it sorts by. Adding a row opens it, appends its text and then
 * records its length. Taking the text hands the pieces over as they are if the rows came in order,
 * and otherwise copies them row by row in sorted order.
 */
#include "cluster/config/rows_text.hpp"

#include <algorithm>

#include <boost/json/parse.hpp>

#include "json/write.hpp"

namespace lumavane::cluster::config {

namespace {

// Pieces of this size, never one string that doubles while it grows.
constexpr std::size_t kPieceSize = 1 << 20;

std::string new_piece() {
  std::string piece;
  // The sixteenth on top is room for the row that carries a piece past kPieceSize, as a row may
  // begin while the piece is just below it.
  piece.reserve(kPieceSize + kPieceSize / 16);
  return piece;
}

}  // namespace

std::string& RowsText::begin_row(std::string_view ns, std::string_view name) {
  // A new piece starts only between rows, so one Entry can describe a row with a single piece and
  // offset.
  if (pieces_.empty() || pieces_.back().size() >= kPieceSize) pieces_.push_back(new_piece());
  auto& piece = pieces_.back();
  // Goes in before the offset is taken, so a row's recorded text has no comma and can be
  // reordered.
  if (!index_.empty()) piece.push_back(',');
  Entry e;
  e.key = static_cast<std::uint32_t>(keys_.size());
  e.ns_size = static_cast<std::uint32_t>(ns.size());
  e.name_size = static_cast<std::uint32_t>(name.size());
  e.piece = static_cast<std::uint32_t>(pieces_.size() - 1);
  e.offset = static_cast<std::uint32_t>(piece.size());
  keys_.append(ns);
  keys_.append(name);
  index_.push_back(e);
  return piece;
}

void RowsText::end_row() {
  auto& e = index_.back();
  e.text_size = static_cast<std::uint32_t>(pieces_[e.piece].size() - e.offset);
}

void RowsText::add(std::string_view ns, std::string_view name, const boost::json::value& row) {
  json::write(begin_row(ns, name), row);
  end_row();
}

void RowsText::add_text(std::string_view ns, std::string_view name, std::string_view row) {
  begin_row(ns, name).append(row);
  end_row();
}

bool RowsText::before(const Entry& a, const Entry& b) const {
  if (auto c = ns_of(a).compare(ns_of(b)); c != 0) return c < 0;
  return name_of(a) < name_of(b);
}

std::vector<std::string> RowsText::take_text() && {
  std::vector<std::string> out;
  out.reserve(pieces_.size() + 2);
  out.push_back(R"({"items":[)");
  const auto order = [this](const Entry& a, const Entry& b) { return before(a, b); };
  if (std::is_sorted(index_.begin(), index_.end(), order)) {
    // The server's order is usually the wanted one: the text goes as it is.
    for (auto& p : pieces_) out.push_back(std::move(p));
  } else {
    // Stable, so rows with equal namespace and name keep the order they came in.
    std::stable_sort(index_.begin(), index_.end(), order);
    std::string piece = new_piece();
    for (std::size_t i = 0; i < index_.size(); ++i) {
      const auto& e = index_[i];
      if (i > 0) piece.push_back(',');
      piece.append(pieces_[e.piece], e.offset, e.text_size);
      if (piece.size() >= kPieceSize) {
        out.push_back(std::move(piece));
        piece = new_piece();
      }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
  }
  out.push_back(R"(],"totalCount":)" + std::to_string(index_.size()) + "}");
  pieces_.clear();
  index_.clear();
  keys_.clear();
  return out;
}

boost::json::value rows_value(const RowsText& rows) {
  std::string text;
  for (const auto& piece : RowsText(rows).take_text()) text += piece;
  return boost::json::parse(text);
}

}  // namespace lumavane::cluster::config

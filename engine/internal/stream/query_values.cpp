#include "stream/query_values.hpp"

#include <boost/url/params_view.hpp>
#include <boost/url/parse.hpp>

namespace lumavane::stream {

QueryValues::QueryValues(std::string_view target) {
  auto url = boost::urls::parse_uri_reference(target);
  if (!url) return;
  query_ = std::string(url->encoded_query());
  valid_ = true;
}

std::string QueryValues::get(std::string_view key) const {
  if (!valid_) return {};
  boost::urls::params_view params(query_, boost::urls::encoding_opts(true));
  auto it = params.find(key);
  if (it == params.end() || !(*it).has_value) return {};
  return (*it).value;
}

}  // namespace lumavane::stream

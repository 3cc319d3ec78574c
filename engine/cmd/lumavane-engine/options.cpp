#include "options.hpp"

#include <boost/program_options.hpp>

namespace lumavane::engine {

namespace po = boost::program_options;

CommandLine parse_command_line(int argc, const char* const argv[], std::ostream& err) {
  EngineOptions options;
  po::options_description described("Options");
  described.add_options()("kubeconfig", po::value<std::string>(&options.kubeconfig)->value_name("path"),
                          "Path to the kubeconfig file")("help,h", "Show this help and exit");
  auto usage = [&] { err << "Usage: lumavane-engine [options]\n" << described; };

  // Long options may also be given with one dash; names are never guessed from a prefix.
  namespace style = po::command_line_style;
  const int accepted = style::allow_long | style::long_allow_adjacent | style::long_allow_next |
                       style::allow_long_disguise | style::allow_short | style::short_allow_next |
                       style::allow_dash_for_short;
  po::variables_map seen;
  try {
    po::store(po::command_line_parser(argc, argv).options(described).positional({}).style(accepted).run(), seen);
    po::notify(seen);
  } catch (const po::error& e) {
    err << "lumavane-engine: " << e.what() << "\n";
    usage();
    return {std::nullopt, 2};
  }
  if (seen.count("help")) {
    usage();
    return {std::nullopt, 0};
  }
  return {options, 0};
}

}  // namespace lumavane::engine

/*
 * Turns the configuration file into an ExporterConfig plus the warnings gathered on the way: the
 * YAML is parsed first, then a table of top-level keys drives the reading of each value into the
 * result.
 */
#include "exporter/exporter_config.h"

#include "module-config/config_files.h"

namespace exporter {

LoadedConfig loadConfig(const std::filesystem::path &file, const EnvironmentLookup &environment) {
  const YAML::Node root = module_config::loadYamlFile(file);
  LoadedConfig loaded;
  if (module_config::readableByOthers(file)) {
    loaded.warnings.push_back(
        module_config::readableWarning("the configuration file " + file.string()));
  }
  const module_config::ModulesOrigin origin{file, environment};
  const module_config::KeyTable<ExporterConfig> keys{
      {"modules", "a map from module names to their settings", true,
       [&](const module_config::KeyValue &value, ExporterConfig &config) {
         config.modules = module_config::readModules(value.node(), origin, loaded.warnings);
       }},
  };
  module_config::readKeys(keys, root, module_config::Place(file.string()), loaded.config);
  return loaded;
}

} // namespace exporter

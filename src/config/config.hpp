#pragma once
// Project configuration: what the rest of the engine calls.
//
//   VeskConfig and its parts (records.hpp; the tables, readers and writers below in
//   records_json.hpp)
//     make_default_vesk_config()                  the default configuration
//     json_record(json::Tag<VeskConfig>)          its field table: a record may hold a
//                                                 `VeskConfig` field and read it with
//                                                 the record machinery
//     read_vesk_config_json(json::Reader&)        one configuration inside a request
//     parse_vesk_config_json(text)                a whole text
//     read_vesk_config_toml(toml::Node)           the project file's `vesk` table
//     write_vesk_config(config, out)              the written text (fingerprint input)
//   validate_config(config) (validate.hpp)        the checks before any use
//     kModelPathGlobOptions                       glob options of threshold-override
//                                                 and select-star patterns
//   load_project_config(project_dir) (loader.hpp) the core of load_config_json

#include "src/config/loader.hpp"
#include "src/config/records_json.hpp"
#include "src/config/validate.hpp"

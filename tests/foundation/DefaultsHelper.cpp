// A second process for the settings tests: reads and writes one domain.
//   kb_defaults_helper DIR DOMAIN set KEY bool|int|double|string VALUE
//   kb_defaults_helper DIR DOMAIN get KEY        (prints the value, or "absent")
//   kb_defaults_helper DIR DOMAIN remove KEY
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/UserDefaults.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s DIR DOMAIN set|get|remove KEY [TYPE VALUE]\n", argv[0]);
    return 2;
  }
  UserDefaults defaults(argv[2], argv[1]);
  std::string op = argv[3], key = argv[4];
  if (op == "get") {
    auto value = defaults.objectForKey(key);
    if (!value) {
      std::printf("absent\n");
    } else {
      std::printf("%s\n", defaults.stringForKey(key).value_or("<data>").c_str());
    }
    return 0;
  }
  if (op == "remove") return defaults.removeObjectForKey(key) ? 0 : 1;
  if (op == "set" && argc == 7) {
    std::string type = argv[5], text = argv[6];
    bool ok = false;
    if (type == "bool") ok = defaults.setBool(text == "true", key);
    if (type == "int") ok = defaults.setInteger(std::strtoll(text.c_str(), nullptr, 10), key);
    if (type == "double") ok = defaults.setDouble(std::strtod(text.c_str(), nullptr), key);
    if (type == "string") ok = defaults.setObject(text, key);
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "bad arguments\n");
  return 2;
}

// Files that use the settings do not compile the whole JSON library: the settings' header
// declares what it needs of it and no more.

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "platform/foundation/UserDefaults.h includes the whole JSON library's header"
#endif

TEST(UserDefaultsHeaderTest, SettingsAreMadeUsedAndDroppedWithoutTheJsonHeader) {
  TemporaryDirectory folder("kb-defaults-header-");
  {
    auto defaults = std::make_shared<UserDefaults>("header.test", folder.path());
    EXPECT_TRUE(defaults->setObject("value", "key"));
    EXPECT_EQ(defaults->stringForKey("key"), "value");
  }
  UserDefaults again("header.test", folder.path());
  EXPECT_EQ(again.dictionaryRepresentation().size(), 1u);
}

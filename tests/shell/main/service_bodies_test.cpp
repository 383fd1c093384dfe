// The program's command table: every row has its body.
#include <gtest/gtest.h>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include "shell/main/service_bodies.hpp"

namespace morvane::shell {
namespace {

TEST(ServiceCommands, BindEveryRowOfTheTable) {
  // A row added without its binding would be answered with null for ever.
  const CommandTable table = service_commands("http://127.0.0.1:1", nullptr);
  using Rows = boost::describe::describe_members<CommandTable, boost::describe::mod_public>;
  std::size_t rows = 0;
  boost::mp11::mp_for_each<Rows>([&](auto row) {
    ++rows;
    EXPECT_TRUE(static_cast<bool>((table.*row.pointer).body)) << row.name;
  });
  EXPECT_EQ(rows, 17u);
}

}  // namespace
}  // namespace morvane::shell

// The page transport's messages, both ways.
#include <gtest/gtest.h>

#include "shell/bridge/transport.hpp"

namespace morvane::shell {
namespace {

TEST(PageMessage, InvokeCarriesIdCommandAndArguments) {
  auto m = parse_page_message(
      R"({"kind":"invoke","id":7,"cmd":"refresh","args":{"addr":"1.2.3.4:27016","n":[1,2]}})");
  auto* invoke = std::get_if<InvokeMessage>(&m);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->id, 7);
  EXPECT_EQ(invoke->cmd, "refresh");
  EXPECT_EQ(invoke->args, R"({"addr":"1.2.3.4:27016","n":[1,2]})");

  auto bare = parse_page_message(R"({"id":1,"cmd":"is_dev","kind":"invoke"})");
  ASSERT_TRUE(std::holds_alternative<InvokeMessage>(bare));
  EXPECT_EQ(std::get<InvokeMessage>(bare).args, "{}");
}

TEST(PageMessage, ExitCarriesItsCode) {
  auto m = parse_page_message(R"({"kind":"exit","code":1})");
  ASSERT_TRUE(std::holds_alternative<ExitMessage>(m));
  EXPECT_EQ(std::get<ExitMessage>(m).code, 1);
}

TEST(PageMessage, ArgumentsAreFoundNotRead) {
  // 2^64 is past every integer the reader takes: it is the command's to
  // judge, so the page still gets an answer that names the key.
  auto m = parse_page_message(
      R"({"kind":"invoke","id":42,"cmd":"launch","args":{"addr":"h:1","mods":[18446744073709551616]}})");
  auto* invoke = std::get_if<InvokeMessage>(&m);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->id, 42);
  EXPECT_EQ(invoke->args, R"({"addr":"h:1","mods":[18446744073709551616]})");

  // A message that is not well-formed around its arguments, or inside them,
  // is still answered.
  using namespace std::string_literals;
  for (const std::string& text :
       {R"({"kind":"invoke","id":43,"cmd":"launch","args":{},"x":tru})"s,
        R"({"kind":"invoke","id":43,"cmd":"launch","args":{"addr":"h:1","mods":[1,tru]}})"s,
        R"({"kind":"invoke","id":43,"cmd":"launch","args":nul})"s,
        "{\"kind\":\"invoke\",\"id\":43,\"cmd\":\"launch\",\"args\":{\"retries\":\0 256}}"s}) {
    auto bad = parse_page_message(text);
    auto* unreadable = std::get_if<UnreadableInvoke>(&bad);
    ASSERT_NE(unreadable, nullptr) << text;
    EXPECT_EQ(unreadable->id, 43);
    EXPECT_NE(unreadable->error.find("launch"), std::string::npos) << unreadable->error;
  }
}

TEST(PageMessage, MessagesThatCannotBeAnsweredAreMalformed) {
  for (const char* text :
       {"", "not json", "[]", R"({"kind":"invoke","cmd":"x"})",
        R"({"kind":"invoke","id":"1","cmd":"x"})", R"({"kind":"exit"})",
        R"({"kind":"exit","code":1.5})", R"({"kind":"other","id":1})", R"({"id":1,"cmd":"x"})"}) {
    EXPECT_TRUE(std::holds_alternative<MalformedMessage>(parse_page_message(text))) << text;
  }
}

TEST(PageAnswer, OutcomesBecomeAnswerMessages) {
  EXPECT_EQ(answer_json(3, service::resolve_json(R"({"a":[1,null]})")),
            R"({"kind":"answer","id":3,"ok":true,"value":{"a":[1,null]}})");
  EXPECT_EQ(answer_json(4, service::reject_null()),
            R"({"kind":"answer","id":4,"ok":false,"value":null})");
  // A name sent by the page comes back as a string, whatever it holds.
  EXPECT_EQ(answer_json(5, service::reject_text("command \"x\"</script>\n not found")),
            R"({"kind":"answer","id":5,"ok":false,"value":"command \"x\"</script>\n not found"})");
}

TEST(PageAnswer, RawTextIsQuotedIntoTheAnswer) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {R"({"1.2.3.4:2302":{"name":"a"}})", R"("{\"1.2.3.4:2302\":{\"name\":\"a\"}}")"},
      {"", R"("")"},
      // Control characters are escaped; the rest of the UTF-8 text stays as it is.
      {"line\n\t\\ </script> \u00e9\u2028", "\"line\\n\\t\\\\ </script> \u00e9\u2028\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_json(1, service::resolve_text(c.text)),
              std::string(R"({"kind":"answer","id":1,"ok":true,"value":)") + c.value + "}")
        << c.text;
  }
}

TEST(PageAnswer, LargeSuccessesAreFetchedFromTheirAddress) {
  const std::string below(kFetchedAnswerSize - 1, 'x');
  const std::string at(kFetchedAnswerSize, 'x');
  EXPECT_FALSE(travels_by_fetch(service::resolve_text(below)));
  EXPECT_TRUE(travels_by_fetch(service::resolve_text(at)));
  EXPECT_TRUE(travels_by_fetch(service::resolve_json(at)));
  // A rejection's text is never large enough to leave the script.
  EXPECT_FALSE(travels_by_fetch(service::reject_text(at)));

  EXPECT_EQ(fetched_answer_json(9, service::TextForm::Raw, "morvane://app/.once/0a"),
            R"({"kind":"answer","id":9,"ok":true,"fetch":"morvane://app/.once/0a","form":"text"})");
  EXPECT_EQ(
      fetched_answer_json(10, service::TextForm::Json, "morvane://app/.once/0b"),
      R"({"kind":"answer","id":10,"ok":true,"fetch":"morvane://app/.once/0b","form":"json"})");
  EXPECT_EQ(answer_content_type(service::TextForm::Raw), "text/plain; charset=utf-8");
  EXPECT_EQ(answer_content_type(service::TextForm::Json), "application/json");
}

TEST(PageAnswer, EventsAndTheDeliveryScript) {
  EXPECT_EQ(event_json("mod_download", "[1559212036,33.333336]"),
            R"({"kind":"event","event":"mod_download","payload":[1559212036,33.333336]})");
  EXPECT_EQ(deliver_script(R"({"kind":"event"})"),
            R"(window.__MORVANE_TRANSPORT__.__deliver({"kind":"event"});)");
}

}  // namespace
}  // namespace morvane::shell

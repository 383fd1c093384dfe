// The page transport's messages, both ways.
#include <gtest/gtest.h>

#include "shell/bridge/transport.hpp"
#include "shell/commands/command_table.hpp"

namespace morvane::shell {
namespace {

// The rejection of an invocation's arguments, or "" when they decoded.
template <class Args>
std::string rejection(const InvokeMessage& m) {
  // Decodes the arguments under the command's name; an empty string means the decode succeeded,
  // otherwise the decoder's error text is returned.
  auto decoded = m.args.get<Args>(m.cmd);
  return decoded ? std::string() : decoded.error();
}

TEST(PageMessage, InvokeCarriesIdCommandAndDecodedArguments) {
  auto m = parse_page_message(
      R"({"kind":"invoke","id":7,"cmd":"refresh","args":{"addr":"1.2.3.4:27016","n":[1,2]}})");
  auto* invoke = std::get_if<InvokeMessage>(&m);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->id, 7);
  EXPECT_EQ(invoke->cmd, "refresh");
  // The extra key "n" does not stop RefreshArgs from decoding its addr.
  EXPECT_EQ(invoke->args.get<RefreshArgs>("refresh")->addr, "1.2.3.4:27016");

  // Without arguments, as an empty object.
  auto bare = parse_page_message(R"({"id":1,"cmd":"refresh","kind":"invoke"})");
  ASSERT_TRUE(std::holds_alternative<InvokeMessage>(bare));
  // Absent arguments decode as an empty object, so the fault names the missing required key addr.
  EXPECT_EQ(std::get<InvokeMessage>(bare).args.get<RefreshArgs>("refresh").error(),
            "command refresh missing required key addr");

  // The arguments before the command's name (not the page's order).
  auto late = parse_page_message(
      R"({"args":{"addrs":["a:1"],"retries":2},"args":7,"kind":"invoke","cmd":"multi_refresh_info","id":2})");
  // Though a second "args" key holding 7 follows, and the command's name comes later still,
  // decoding yields the first object's addrs and retries.
  ASSERT_TRUE(std::holds_alternative<InvokeMessage>(late));
  auto decoded = std::get<InvokeMessage>(late).args.get<MultiRefreshArgs>("multi_refresh_info");
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->addrs, std::vector<std::string>{"a:1"});
  EXPECT_EQ(decoded->retries, 2);
}

// An exit message needs an integer code; a missing code or 1.5 is malformed in the last test.
TEST(PageMessage, ExitCarriesItsCode) {
  auto m = parse_page_message(R"({"kind":"exit","code":1})");
  ASSERT_TRUE(std::holds_alternative<ExitMessage>(m));
  EXPECT_EQ(std::get<ExitMessage>(m).code, 1);
}

TEST(PageMessage, ArgumentFaultsAreNamedWhereTheyStandInTheMessage) {
  // 2^64 is past every integer the reader takes: it is the command's to
  // judge, so the page still gets an answer that names the key.
  struct Rejected {
    const char* text;
    const char* cmd;
    const char* error;
  };
  const Rejected rejected[] = {
      {R"({"kind":"invoke","id":42,"cmd":"launch","args":{"addr":"h:1","mods":[18446744073709551616]}})",
       "launch",
       "invalid args `mods` for command `launch`: invalid value: integer `18446744073709551616`, "
       "expected u64 at line 1 column 70"},
      {"{\"kind\":\"invoke\",\"id\":42,\"cmd\":\"multi_refresh_info\",\n"
       " \"args\":{\"addrs\":[\"a:1\"],\n"
       "    \"retries\": 256}}",
       "multi_refresh_info",
       "invalid args `retries` for command `multi_refresh_info`: invalid value: integer `256`, "
       "expected u8 at line 3 column 16"},
      {R"({"args":{"addr":"h:1","mods":[1],"password":{"a":[]}},"cmd":"launch","id":42,"kind":"invoke"})",
       "launch",
       "invalid args `password` for command `launch`: invalid type: map, expected a string at "
       "line 1 column 45"},
  };
  for (const Rejected& c : rejected) {
    auto m = parse_page_message(c.text);
    auto* invoke = std::get_if<InvokeMessage>(&m);
    ASSERT_NE(invoke, nullptr) << c.text;
    EXPECT_EQ(invoke->id, 42);
    // The argument type is picked by command name, since a rejection surfaces only through that
    // command's decoder.
    EXPECT_EQ(invoke->cmd == "launch" ? rejection<LaunchArgs>(*invoke)
                                      : rejection<MultiRefreshArgs>(*invoke),
              c.error);
  }

  // A message that is not well-formed around its arguments, or inside them,
  // is still answered, and the fault is named where it stands in the message.
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* error;
  };
  // Each of these texts is unreadable as a whole, so parsing gives UnreadableInvoke, which still
  // keeps id 43 and the command name for an answer; the last text uses a std::string literal so
  // its embedded NUL byte and the rest of the text stay in the string.
  const Case cases[] = {
      {R"({"kind":"invoke","id":43,"cmd":"launch","args":{},"x":tru})",
       "invalid literal `tru` at line 1 column 55"},
      {R"({"kind":"invoke","id":43,"cmd":"launch","args":{"addr":"h:1","mods":[1,tru]}})",
       "invalid literal `tru` at line 1 column 72"},
      {R"({"kind":"invoke","id":43,"cmd":"launch","args":nul})",
       "invalid literal `nul` at line 1 column 48"},
      {"{\"kind\":\"invoke\",\"id\":43,\"cmd\":\"launch\",\n \"args\":{\"addr\":\"h:1\",\n"
       "   \"mods\":[1,2],\"x\":[tru]}}",
       "invalid literal `tru` at line 3 column 22"},
      {"{\"kind\":\"invoke\",\"id\":43,\"cmd\":\"launch\",\"args\":{\"retries\":\0 256}}"s,
       "malformed JSON: a comma, colon, bracket, brace or value is missing or out of place at "
       "line 1 column 59"},
  };
  for (const Case& c : cases) {
    auto bad = parse_page_message(c.text);
    auto* unreadable = std::get_if<UnreadableInvoke>(&bad);
    ASSERT_NE(unreadable, nullptr) << c.text;
    EXPECT_EQ(unreadable->id, 43);
    EXPECT_EQ(unreadable->error,
              std::string("unreadable page message for command `launch`: ") + c.error);
  }
}

// Each text lacks something an answer needs, whether valid JSON, an object, a numeric id, a known
// kind or an integer exit code, so parsing gives MalformedMessage.
TEST(PageMessage, MessagesThatCannotBeAnsweredAreMalformed) {
  for (const char* text :
       {"", "not json", "[]", R"({"kind":"invoke","cmd":"x"})",
        R"({"kind":"invoke","id":"1","cmd":"x"})", R"({"kind":"exit"})",
        R"({"kind":"exit","code":1.5})", R"({"kind":"other","id":1})", R"({"id":1,"cmd":"x"})"}) {
    EXPECT_TRUE(std::holds_alternative<MalformedMessage>(parse_page_message(text))) << text;
  }
}

// Resolved outcomes give ok true and rejected ones ok false; JSON text is placed as the value
// unchanged, and reject_null gives value null.
TEST(PageAnswer, OutcomesBecomeAnswerMessages) {
  EXPECT_EQ(answer_json(3, service::resolve_json(R"({"a":[1,null]})")),
            R"({"kind":"answer","id":3,"ok":true,"value":{"a":[1,null]}})");
  EXPECT_EQ(answer_json(4, service::reject_null()),
            R"({"kind":"answer","id":4,"ok":false,"value":null})");
  // A name sent by the page comes back as a string, whatever it holds.
  EXPECT_EQ(answer_json(5, service::reject_text("command \"x\"</script>\n not found")),
            R"({"kind":"answer","id":5,"ok":false,"value":"command \"x\"</script>\n not found"})");
}

// Raw text becomes a JSON string value, so even text that is itself JSON arrives quoted, and empty
// text becomes "".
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

// kFetchedAnswerSize is the first size that travels by fetch: one byte below it stays in the
// answer, at it either text form is fetched.
TEST(PageAnswer, LargeSuccessesAreFetchedFromTheirAddress) {
  const std::string below(kFetchedAnswerSize - 1, 'x');
  const std::string at(kFetchedAnswerSize, 'x');
  EXPECT_FALSE(travels_by_fetch(service::resolve_text(below)));
  EXPECT_TRUE(travels_by_fetch(service::resolve_text(at)));
  EXPECT_TRUE(travels_by_fetch(service::resolve_json(at)));
  // A rejection's text is never large enough to leave the script.
  EXPECT_FALSE(travels_by_fetch(service::reject_text(at)));

  // A fetched answer carries the fetch address instead of a value and names the form as "text" for
  // Raw or "json" for Json, matching the content type the fetch is served with.
  EXPECT_EQ(fetched_answer_json(9, service::TextForm::Raw, "morvane://app/.once/0a"),
            R"({"kind":"answer","id":9,"ok":true,"fetch":"morvane://app/.once/0a","form":"text"})");
  EXPECT_EQ(
      fetched_answer_json(10, service::TextForm::Json, "morvane://app/.once/0b"),
      R"({"kind":"answer","id":10,"ok":true,"fetch":"morvane://app/.once/0b","form":"json"})");
  EXPECT_EQ(answer_content_type(service::TextForm::Raw), "text/plain; charset=utf-8");
  EXPECT_EQ(answer_content_type(service::TextForm::Json), "application/json");
}

// The event payload is placed unquoted as JSON, and the delivery script passes the message to the
// page transport's __deliver function as a single statement.
TEST(PageAnswer, EventsAndTheDeliveryScript) {
  EXPECT_EQ(event_json("mod_download", "[1559212036,33.333336]"),
            R"({"kind":"event","event":"mod_download","payload":[1559212036,33.333336]})");
  EXPECT_EQ(deliver_script(R"({"kind":"event"})"),
            R"(window.__MORVANE_TRANSPORT__.__deliver({"kind":"event"});)");
}

}  // namespace
}  // namespace morvane::shell

#include "shell/main/page_bridge.hpp"

#include "platform/log/log.hpp"
#include "shell/bridge/transport.hpp"
#include "shell/main/shell_app.hpp"

namespace morvane::shell {

namespace {

// Answers one invocation in the page load that sent it; once that page is
// gone the answer is dropped, so it can never resolve a later page's call
// that happens to have the same id.
class PageResponder final : public Responder {
 public:
  PageResponder(std::weak_ptr<webview::Window> window, webview::PageLoad page, std::int64_t id)
      : window_(std::move(window)), page_(page), id_(id) {}
  void answer(service::CommandOutcome outcome) override {
    // The window runs the script on the UI thread, whatever thread this is.
    auto window = window_.lock();
    if (!window) return;
    if (!travels_by_fetch(outcome)) {
      window->eval_in(page_, deliver_script(answer_json(id_, outcome)));
      return;
    }
    // A large value is served to the page as it is, not parsed as a script.
    const service::TextForm form = outcome->form;
    webview::OfferedBody body{std::move(outcome->text), std::string(answer_content_type(form))};
    window->offer_in(page_, std::move(body), [id = id_, form](std::string_view address) {
      return deliver_script(fetched_answer_json(id, form, address));
    });
  }

 private:
  std::weak_ptr<webview::Window> window_;
  webview::PageLoad page_;
  std::int64_t id_;
};

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

void handle_page_message(const CommandEnv& env, const std::shared_ptr<webview::Window>& from,
                         webview::PageLoad page, std::string text) {
  PageMessage message = parse_page_message(text);
  std::visit(Overloaded{
                 [&](InvokeMessage& m) {
                   dispatch_command(
                       Invocation(std::move(m.cmd), std::move(m.args), window_ref(from),
                                  std::make_unique<PageResponder>(from, page, m.id)),
                       env);
                 },
                 [&](ExitMessage& m) { webview::exit_now(m.code); },
                 [&](UnreadableInvoke& m) {
                   PageResponder(from, page, m.id).answer(service::reject_text(std::move(m.error)));
                 },
                 [&](MalformedMessage& m) { MORVANE_WARN(log::kTarget, "{}", m.error); },
             },
             message);
}

}  // namespace morvane::shell

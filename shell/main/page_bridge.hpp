#pragma once
// Turns the page's transport messages into command invocations (answered
// through the window's page) and exit requests.
#include <memory>
#include <string>

#include "platform/webview/webview.hpp"
#include "shell/commands/dispatch.hpp"

namespace morvane::shell {

// Handles one message posted by load `page` of `from`'s page; UI thread.
void handle_page_message(const CommandEnv& env, const std::shared_ptr<webview::Window>& from,
                         webview::PageLoad page, std::string text);

}  // namespace morvane::shell

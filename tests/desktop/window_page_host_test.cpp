// What the desktop window asks of the program behind it, without GTK: the page's calls reach the
// commands with the calling window, unknown names and unreadable arguments are refused in the
// program's words, and the page's files come from the embedded page.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/window_page_host.h"
#include "commands/desktop/desktop_commands.h"
#include "platform/headless_platform.h"

namespace velquorn {
namespace {

class CallingWindow final : public platform::Window {
 public:
  std::string_view label() const override { return "main"; }
};

class WindowPageHost : public ::testing::Test {
 protected:
  void SetUp() override {
    register_desktop_commands(table_);
    table_.freeze();
    host_ = app::make_window_page_host(table_, states_, platform_);
  }

  platform::PageReply call(const std::string& name, json args = json::object()) {
    std::promise<platform::PageReply> done;
    auto reply = done.get_future();
    host_->call(name, std::move(args), &window_,
                [&done](platform::PageReply r) { done.set_value(std::move(r)); });
    return reply.get();
  }

  std::shared_ptr<platform::HeadlessPlatform> platform_ =
      std::make_shared<platform::HeadlessPlatform>(platform::DataFolders{"/data", "/data/company"});
  app::StateRegistry states_;
  app::CommandTable table_;
  CallingWindow window_;
  std::unique_ptr<platform::PageHost> host_;
};

TEST_F(WindowPageHost, CallsReachTheCommandsThroughTheWindowsPlatform) {
  // The platform handed to the host is the one the commands find in the states.
  EXPECT_EQ(states_.find<platform::Platform>().get(), platform_.get());

  platform_->script_dialog({"/home/ann/backups"});
  const auto chosen = call("pick_folder_parented");
  ASSERT_TRUE(chosen.ok) << chosen.body;
  EXPECT_EQ(json::parse(chosen.body), "/home/ann/backups");
  const auto seen = platform_->dialogs_seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].owner, "main");  // the dialog is owned by the window that called
}

TEST_F(WindowPageHost, RefusalsComeBackAsTextsOfTheProgram) {
  const struct {
    const char* name;
    json args;
    std::string expected;
  } cases[] = {
      {"no_such_command", json::object(), app::command_not_found("no_such_command")},
      {"pick_file_parented", {{"filters", "not a list"}}, "filters"},
  };
  for (const auto& c : cases) {
    const auto r = call(c.name, c.args);
    EXPECT_FALSE(r.ok) << c.name << " answered " << r.body;
    EXPECT_NE(r.body.find(c.expected), std::string::npos) << c.name << ": " << r.body;
  }
}

TEST_F(WindowPageHost, ThePagesFilesComeFromTheEmbeddedPage) {
  const auto entry = host_->page_file("/");
  ASSERT_TRUE(entry) << entry.error().to_string();
  EXPECT_NE(entry->body.find("id=\"app\""), std::string::npos);
  EXPECT_TRUE(entry->content_type.starts_with("text/html"));
  EXPECT_NE(entry->policy.find("script-src"), std::string::npos);
  // A route of the page falls back to the entry document, as a reload on it must.
  const auto route = host_->page_file("/invoices/12");
  ASSERT_TRUE(route);
  EXPECT_EQ(route->body, entry->body);
}

}  // namespace
}  // namespace velquorn

#include "e2e/rows.h"

#include "features/organizations/organizations_cubit.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace e2e {
namespace {

// Organizations; walked last, as its rows leave another organization selected.
E2E_TABLE(organizations, Stage::last) {
  return {
      {"top bar", "+ (add organization), link, sign-in as another user",
       "the new organization is switched to and shows its user", wideOnly,
       [](Program& p) {
         const auto second = p.startServer();
         const QString link = QStringLiteral("https://127.0.0.1:%1").arg(second->port());
         ASSERT_TRUE(p.click("addOrganizationTile"));
         QQuickItem* field = p.await("linkField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(p.typeInto(field, link));
         p.key(Qt::Key_Return);
         auto* organizations = holder<OrganizationsCubit>();
         ASSERT_TRUE(waitFor([&] { return organizations->state().organizations.size() == 2; }, 10s));
         QQuickItem* email = p.await("emailField", 15s);
         ASSERT_NE(email, nullptr) << "the program did not switch to the new organization";
         QTest::qWait(1000);
         ASSERT_TRUE(p.typeInto(email, "desdemona@tavrel.test"));
         p.key(Qt::Key_Tab);
         p.type("demo-password");
         p.key(Qt::Key_Return);
         ASSERT_TRUE(waitFor([&] { return p.shown("emailField") == nullptr && p.shown("listPane"); }, 20s));
         QQuickItem* profile = p.await("profileName");
         ASSERT_NE(profile, nullptr);
         EXPECT_TRUE(waitFor([&] { return text(profile).contains("Desdemona"); }, 10s)) << text(profile).toStdString();
         p.home();
       }},
  };
}

}  // namespace
}  // namespace e2e

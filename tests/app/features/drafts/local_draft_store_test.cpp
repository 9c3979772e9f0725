// The composer texts kept on this computer, filed by server and user: two users of
// one server (whichever way its address is written) keep their own, a file an older
// version wrote stays readable, and a sign-out takes only its own user's texts.

#include "features/drafts/local_draft_store.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LocalDraftStoreFiling, TwoUsersOfOneServerKeepTheirOwnAndOlderFilesStayReadable) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("local_drafts.ini"));
  // As an older version filed them: one group per server, the user beside each text.
  {
    QSettings ini(file, QSettings::IniFormat);
    const QString g = QStringLiteral("srv") + QString::fromLatin1(QByteArray("https://chat.example.com").toHex());
    ini.setValue(g + "/dm_7", "s:Ann's old words");
    ini.setValue(g + "_user/dm_7", "i:1");
    ini.setValue(g + "/dm_8", "s:words of nobody known");
    ini.setValue(g + "/dm_9", "s:Bob's old words");
    ini.setValue(g + "_user/dm_9", "i:2");
    ini.sync();
  }
  // One server, two organization rows (an older version made one per spelling), two users.
  const LocalDraftStore::Owner ann{QStringLiteral("https://chat.example.com"), 1, 10};
  const LocalDraftStore::Owner bob{QStringLiteral("HTTPS://CHAT.example.com"), 2, 11};
  LocalDraftStore store(file);
  ASSERT_TRUE(store.setText(ann, "dm_5", "Ann's words"));
  ASSERT_TRUE(store.setText(bob, "dm_5", "Bob's words"));

  struct Seen {
    const char* key;
    std::optional<QString> ann;
    std::optional<QString> bob;
  };
  const auto expectSeen = [](const LocalDraftStore& s, const LocalDraftStore::Owner& a, const LocalDraftStore::Owner& b,
                             const QList<Seen>& rows) {
    for (const Seen& row : rows) {
      SCOPED_TRACE(row.key);
      EXPECT_EQ(s.text(a, row.key), row.ann);
      EXPECT_EQ(s.text(b, row.key), row.bob);
    }
  };
  expectSeen(store, ann, bob,
             {{"dm_5", "Ann's words", "Bob's words"},
              {"dm_7", "Ann's old words", std::nullopt},
              {"dm_8", "words of nobody known", "words of nobody known"},
              {"dm_9", std::nullopt, "Bob's old words"}});

  // Ann's old text moves to her with her next edit; cleared, it does not come back.
  ASSERT_TRUE(store.setText(ann, "dm_7", "Ann's old words, edited"));
  EXPECT_EQ(store.text(ann, "dm_7"), "Ann's old words, edited");
  ASSERT_TRUE(store.setText(ann, "dm_7", QString()));
  EXPECT_EQ(store.text(ann, "dm_7"), std::nullopt);
  // Bob clearing his own text leaves Ann's.
  ASSERT_TRUE(store.setText(bob, "dm_5", QString()));
  EXPECT_EQ(store.text(ann, "dm_5"), "Ann's words");
  ASSERT_TRUE(store.setText(bob, "dm_5", "Bob's words again"));

  // Bob signs out of his row: his texts and those of nobody known go; Ann's stay, on disk.
  store.removeAccount(bob.server, bob.organizationId);
  expectSeen(LocalDraftStore(file), ann, bob,
             {{"dm_5", "Ann's words", std::nullopt},
              {"dm_8", std::nullopt, std::nullopt},
              {"dm_9", std::nullopt, std::nullopt}});
  // Then Ann of hers.
  store.removeAccount(ann.server, ann.organizationId);
  EXPECT_EQ(LocalDraftStore(file).text(ann, "dm_5"), std::nullopt);
}

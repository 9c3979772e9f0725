// The texts the views show: every key a view reads has an English and a Russian
// text, Russian texts are Russian, and no view spells a text of its own.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include "support/test_paths.h"

namespace {

const QString kSource = testing_support::sourceDir();

QJsonObject readTexts(const QString& language) {
  QFile file(kSource + QStringLiteral("/app/i18n/") + language + QStringLiteral(".json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// The node at a dotted path; undefined when there is none.
QJsonValue nodeAt(const QJsonObject& root, const QStringList& path) {
  QJsonValue node = root;
  for (const QString& key : path) {
    if (!node.isObject() || !node.toObject().contains(key)) return QJsonValue(QJsonValue::Undefined);
    node = node.toObject().value(key);
  }
  return node;
}

bool isPlural(const QJsonValue& node) { return node.isObject() && node.toObject().contains(QStringLiteral("other")); }

struct ViewFile {
  QString path;  // relative to the source folder
  QString text;
};

QList<ViewFile> viewFiles() {
  QList<ViewFile> out;
  QDirIterator it(kSource + QStringLiteral("/app"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    out.append({path.mid(kSource.size() + 1), QString::fromUtf8(file.readAll())});
  }
  return out;
}

// Every text of a tree as dotted path -> text (plural forms as path.form).
void collectTexts(const QJsonObject& node, const QString& prefix, QHash<QString, QString>& out) {
  for (auto it = node.begin(); it != node.end(); ++it) {
    const QString path = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
    if (it->isObject()) collectTexts(it->toObject(), path, out);
    else if (it->isString()) out.insert(path, it->toString());
  }
}

}  // namespace

TEST(ViewTexts, EveryKeyAViewReadsHasBothLanguages) {
  const QJsonObject en = readTexts(QStringLiteral("en"));
  const QJsonObject ru = readTexts(QStringLiteral("ru"));
  ASSERT_FALSE(en.isEmpty());
  ASSERT_FALSE(ru.isEmpty());
  // `t.section.key`, possibly called (`t.group.membersCount(n)`) or read further (`.length`).
  static const QRegularExpression use(QStringLiteral(R"((?<![\w.])t\.([a-z]\w*(?:\.[a-z]\w*)*))"));
  const QList<ViewFile> files = viewFiles();
  ASSERT_GT(files.size(), 50);
  int checked = 0;
  for (const ViewFile& file : files) {
    for (auto it = use.globalMatch(file.text); it.hasNext();) {
      const QStringList path = it.next().captured(1).split(QLatin1Char('.'));
      if (path == QStringList{QStringLiteral("languageCode")}) continue;
      // The longest prefix that names a text or a plural text; a section alone is a use of it.
      QStringList key = path;
      while (key.size() > 1 && !nodeAt(en, key).isString() && !isPlural(nodeAt(en, key))) key.removeLast();
      const QJsonValue english = nodeAt(en, key);
      const QJsonValue russian = nodeAt(ru, key);
      const std::string where = file.path.toStdString() + ": t." + key.join(QLatin1Char('.')).toStdString();
      EXPECT_FALSE(english.isUndefined() || english.isNull()) << where << " has no English text";
      EXPECT_FALSE(russian.isUndefined() || russian.isNull()) << where << " has no Russian text";
      ++checked;
    }
  }
  EXPECT_GT(checked, 300);
}

TEST(ViewTexts, RussianTextsAreRussian) {
  QHash<QString, QString> en;
  QHash<QString, QString> ru;
  collectTexts(readTexts(QStringLiteral("en")), {}, en);
  collectTexts(readTexts(QStringLiteral("ru")), {}, ru);
  ASSERT_GT(en.size(), 300);
  // The same in both languages on purpose: examples in hints, names of products and languages.
  const QSet<QString> alike{
      QStringLiteral("auth.emailHint"),      QStringLiteral("auth.passwordHint"),
      QStringLiteral("auth.organizationLinkHint"), QStringLiteral("auth.publicServer"),
      QStringLiteral("gallery.emailHint"),   QStringLiteral("profileView.english"),
      QStringLiteral("profileView.russian"),
  };
  static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
  static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z]+\\}"));
  for (auto it = en.cbegin(); it != en.cend(); ++it) {
    // Placeholders such as {sender} are not words of either language.
    QString words = it.value();
    words.remove(placeholder);
    if (alike.contains(it.key()) || !words.contains(latinWord)) continue;
    EXPECT_NE(ru.value(it.key()), it.value()) << it.key().toStdString() << " is English in Russian";
  }
}

// A text property set to a literal: a view that shows words of its own.
TEST(ViewTexts, ViewsSpellNoTextsOfTheirOwn) {
  static const QRegularExpression literal(QStringLiteral(
      R"re(\b(text|title|subtitle|label|hint|placeholderText|toolTip|emptyText|retryText|description|)re"
      R"re(Accessible\.name|Accessible\.description)\s*:\s*(?:[^"\n]*\?\s*)?"([^"\n]*)")re"));
  static const QRegularExpression word(QStringLiteral(R"(\p{L}{2,})"));
  // Names that are not translated: the product, the maker and the notification sounds.
  const QSet<QString> names{QStringLiteral("Tavrel"), QStringLiteral("Korvane"), QStringLiteral("Pop"),
                            QStringLiteral("Whoop")};
  for (const ViewFile& file : viewFiles()) {
    if (file.path.contains(QStringLiteral("/gallery/"))) continue;  // the developer's component gallery
    const QStringList lines = file.text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      const QString line = lines[i].trimmed();
      if (line.startsWith(QStringLiteral("//"))) continue;
      for (auto it = literal.globalMatch(line); it.hasNext();) {
        const QString value = it.next().captured(2);
        if (!value.contains(word) || names.contains(value)) continue;
        ADD_FAILURE() << file.path.toStdString() << ":" << i + 1 << " shows \"" << value.toStdString() << "\"";
      }
    }
  }
}

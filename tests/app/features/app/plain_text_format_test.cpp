// Text from a server or a user must never be drawn as markup: QML's Text and
// Label guess rich text by default, so a topic named `<img src=…>` would fetch
// that address. Every view file is scanned; a Text or Label whose text is not a
// constant (a literal or a translation) must say `textFormat: Text.PlainText`,
// and only our own built rich text may choose another format.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <vector>
#include "support/test_paths.h"

namespace {

struct TextElement {
  QString file;
  int line = 0;
  QString type;
  QString text;    // the `text:` expression, empty when the element has none
  QString format;  // the `textFormat:` expression, empty when unset
};

// Files that draw rich text we build ourselves from parsed message bodies.
const QStringList kRichTextAllowed = {
    QStringLiteral("core/widgets/message/view/MessageTable.qml"),
    QStringLiteral("core/widgets/message/view/MessageHtmlBlocks.qml"),
    QStringLiteral("core/widgets/message/view/MessageRichText.qml"),
    QStringLiteral("features/messenger/view/MessagePreview.qml"),
};

const QStringList kTextTypes = {QStringLiteral("Text"), QStringLiteral("Label"), QStringLiteral("TextEdit")};

// A small QML reader: tracks object declarations (`Type {`) and script blocks,
// skips strings and comments, and records the direct properties of text items.
class QmlScanner {
 public:
  QmlScanner(QString file, QString source) : file_(std::move(file)), src_(std::move(source)) {}

  std::vector<TextElement> scan() {
    std::vector<Frame> stack;
    bool statementStart = true;
    int line = 1;
    const int n = static_cast<int>(src_.size());
    for (int i = 0; i < n;) {
      const QChar c = src_[i];
      if (c == '\n') {
        ++line;
        ++i;
        if (!stack.empty() && stack.back().object) statementStart = true;
        continue;
      }
      if (c.isSpace()) { ++i; continue; }
      if (c == '/' && i + 1 < n && src_[i + 1] == '/') {
        while (i < n && src_[i] != '\n') ++i;
        continue;
      }
      if (c == '/' && i + 1 < n && src_[i + 1] == '*') {
        i += 2;
        while (i + 1 < n && !(src_[i] == '*' && src_[i + 1] == '/')) {
          if (src_[i] == '\n') ++line;
          ++i;
        }
        i += 2;
        continue;
      }
      if (c == '"' || c == '\'' || c == '`') {
        i = skipString(i, line);
        statementStart = false;
        continue;
      }
      if (c == '{') {
        // An object when the word before it is a type name.
        const QString word = wordBefore(i);
        const QString last = word.section('.', -1);
        Frame f;
        f.object = !last.isEmpty() && last[0].isUpper();
        f.type = last;
        f.line = line;
        stack.push_back(f);
        statementStart = f.object;
        ++i;
        continue;
      }
      if (c == '}') {
        if (!stack.empty()) {
          const Frame f = stack.back();
          stack.pop_back();
          if (f.object && kTextTypes.contains(f.type))
            found_.push_back({file_, f.line, f.type, f.text, f.format});
        }
        statementStart = !stack.empty() && stack.back().object;
        ++i;
        continue;
      }
      if (c == ';') {
        statementStart = !stack.empty() && stack.back().object;
        ++i;
        continue;
      }
      if (statementStart && !stack.empty() && stack.back().object && (c.isLetter() || c == '_')) {
        int j = i;
        while (j < n && (src_[j].isLetterOrNumber() || src_[j] == '_' || src_[j] == '.')) ++j;
        const QString name = src_.mid(i, j - i);
        int k = j;
        while (k < n && (src_[k] == ' ' || src_[k] == '\t')) ++k;
        statementStart = false;
        if (k < n && src_[k] == ':' && (name == "text" || name == "textFormat")) {
          const QString expr = expressionAt(k + 1);
          if (name == "text") stack.back().text = expr;
          else stack.back().format = expr;
        }
        i = j;
        continue;
      }
      statementStart = false;
      ++i;
    }
    return found_;
  }

 private:
  struct Frame {
    bool object = false;
    QString type;
    int line = 0;
    QString text;
    QString format;
  };

  int skipString(int i, int& line) const {
    const QChar quote = src_[i++];
    while (i < src_.size() && src_[i] != quote) {
      if (src_[i] == '\\') ++i;
      else if (src_[i] == '\n') ++line;
      ++i;
    }
    return i + 1;
  }

  QString wordBefore(int i) const {
    int j = i - 1;
    while (j >= 0 && src_[j].isSpace()) --j;
    const int end = j + 1;
    while (j >= 0 && (src_[j].isLetterOrNumber() || src_[j] == '_' || src_[j] == '.')) --j;
    return src_.mid(j + 1, end - j - 1);
  }

  // The expression after a property's colon: to the end of the line, longer
  // while brackets stay open.
  QString expressionAt(int i) const {
    int depth = 0;
    int j = i;
    for (; j < src_.size(); ++j) {
      const QChar c = src_[j];
      if (c == '"' || c == '\'' || c == '`') {
        int unused = 0;
        j = skipString(j, unused) - 1;
        continue;
      }
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') {
        if (depth == 0) break;
        --depth;
      }
      if (c == ';' && depth == 0) break;
      if (c == '\n' && depth == 0 && !continues(i, j)) break;
    }
    return src_.mid(i, j - i).trimmed();
  }

  // Whether an expression goes on past the line end at `newline`: the line
  // ends in an operator or the next one starts with one.
  bool continues(int start, int newline) const {
    static const QString operators = QStringLiteral("?:+-*/%&|=<>!,.");
    const QString before = src_.mid(start, newline - start).trimmed();
    if (!before.isEmpty() && operators.contains(before.back())) return true;
    int k = newline + 1;
    while (k < src_.size() && src_[k].isSpace()) ++k;
    return k < src_.size() && operators.contains(src_[k]) &&
           !(src_[k] == '/' && k + 1 < src_.size() && (src_[k + 1] == '/' || src_[k + 1] == '*'));
  }

  QString file_;
  QString src_;
  std::vector<TextElement> found_;
};

bool isConstantText(const QString& expr) {
  static const QRegularExpression constant(
      QStringLiteral(R"(^(t(\.[A-Za-z_][A-Za-z0-9_]*)+|"[^"\\]*"|'[^'\\]*'|qsTr\("[^"\\]*"\))$)"));
  return constant.match(expr).hasMatch();
}

std::vector<TextElement> scanViews(int* files) {
  const QString root = testing_support::sourceDir() + QStringLiteral("/app");
  std::vector<TextElement> all;
  QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    ++*files;
    QmlScanner scanner(QDir(root).relativeFilePath(path), QString::fromUtf8(f.readAll()));
    for (auto& e : scanner.scan()) all.push_back(std::move(e));
  }
  return all;
}

std::vector<TextElement> scanSnippet(const QString& qml) {
  return QmlScanner(QStringLiteral("snippet.qml"), qml).scan();
}

}  // namespace

// The reader itself: what it takes for a text item, a property, a script block.
TEST(PlainTextFormat, ScannerReadsElementsPropertiesAndScripts) {
  const auto found = scanSnippet(QStringLiteral(R"(
Item {
    property string title: "a { b"  // a brace in a string { is not a block
    Text { text: root.title; textFormat: Text.PlainText }
    Label {
        text: cond ? t.a.b
                   : model.name
        onLinkActivated: { const text = "x"; if (a) { b() } }
    }
    Text {
        /* textFormat: Text.PlainText */
        text: t.common.save
        Text { text: name }
    }
    contentItem: Text { text: control.text; textFormat: Text.RichText }
}
)"));
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].text, "root.title");
  EXPECT_EQ(found[0].format, "Text.PlainText");
  EXPECT_EQ(found[1].type, "Label");
  EXPECT_TRUE(found[1].text.contains("model.name"));
  EXPECT_TRUE(found[1].format.isEmpty());
  EXPECT_EQ(found[2].text, "name");  // the inner Text closes first
  EXPECT_EQ(found[3].text, "t.common.save");
  EXPECT_TRUE(found[3].format.isEmpty());
  EXPECT_EQ(found[4].format, "Text.RichText");

  EXPECT_TRUE(isConstantText("t.common.save"));
  EXPECT_TRUE(isConstantText("\"Tavrel\""));
  EXPECT_FALSE(isConstantText("t.common.save + name"));
  EXPECT_FALSE(isConstantText("model.name"));
  EXPECT_FALSE(isConstantText(""));
}

TEST(PlainTextFormat, EveryTextBoundToDataIsPlain) {
  int files = 0;
  const auto all = scanViews(&files);
  ASSERT_GT(files, 100);
  ASSERT_GT(all.size(), 150u);

  QStringList faults;
  for (const auto& e : all) {
    const QString where = QStringLiteral("%1:%2 %3").arg(e.file).arg(e.line).arg(e.type);
    const bool plain = e.format == "Text.PlainText" || e.format == "TextEdit.PlainText";
    // TextEdit is plain unless told otherwise.
    if (e.type == "TextEdit" && e.format.isEmpty()) continue;
    if (!e.format.isEmpty() && !plain) {
      if (!kRichTextAllowed.contains(e.file)) faults << where + " draws " + e.format;
      continue;
    }
    if (!plain && !isConstantText(e.text)) faults << where + " shows `" + e.text + "` without a plain format";
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

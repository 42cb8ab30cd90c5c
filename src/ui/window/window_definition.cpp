// SPDX-License-Identifier: MIT
#include "ui/window/window_definition.h"

#include "data/exceptions.h"

namespace userdesk::ui {

using namespace data;

namespace {

// Turns the text of a window definition into a tree of component entries by recursive descent. The
// lexer hands out one token at a time; the parser holds the current one, and a second only where
// it must tell a nested entry from a setting. Each parse method starts on the first token of its
// construct and leaves the current token just behind it. A syntax error is thrown with a line
// number, so the caller gets a whole tree or none.
struct Token {
  enum class Kind { End, Name, Number, String, Punct };
  Kind kind = Kind::End;
  QString text;
  int number = 0;
  int line = 1;
};

// Splits the text into names, numbers, quoted texts and the punctuation { } [ ] = : , ;
// Comments run from "#" to the end of the line.
class Lexer {
 public:
  explicit Lexer(QStringView text) : text_(text) {}

  Token next() {
    skipBlanksAndComments();
    Token token;
    token.line = line_;
    // At the end of the text this returns an End token, and does so again on further calls.
    if (pos_ >= text_.size()) return token;
    const QChar c = text_[pos_];
    if (c.isLetter() || c == u'_') {
      token.kind = Token::Kind::Name;
      const qsizetype start = pos_;
      // A dot is part of a name, so a.b is one token; a name cannot start with a dot or a digit.
      while (pos_ < text_.size() &&
             (text_[pos_].isLetterOrNumber() || text_[pos_] == u'_' || text_[pos_] == u'.'))
        ++pos_;
      token.text = text_.mid(start, pos_ - start).toString();
    } else if (c.isDigit() || (c == u'-' && pos_ + 1 < text_.size() && text_[pos_ + 1].isDigit())) {
      token.kind = Token::Kind::Number;
      // The first character, a digit or a minus sign with a digit behind it, is already checked.
      // So -12 is one token, while a lone minus sign ends as an unexpected character.
      const qsizetype start = pos_++;
      while (pos_ < text_.size() && text_[pos_].isDigit()) ++pos_;
      bool ok = false;
      token.number = text_.mid(start, pos_ - start).toInt(&ok);
      // A value that does not fit an int, such as 3000000000, is refused instead of being cut.
      if (!ok) fail(QStringLiteral("number out of range"));
    } else if (c == u'"') {
      token.kind = Token::Kind::String;
      token.text = readString();
    } else if (QStringLiteral("{}[]=:,;").contains(c)) {
      token.kind = Token::Kind::Punct;
      token.text = c;
      ++pos_;
    } else {
      fail(QStringLiteral("unexpected character \"%1\"").arg(c));
    }
    return token;
  }

  [[noreturn]] void fail(const QString& what) const { failAt(line_, what); }
  // Takes the line from the caller, because after a peek the lexer may stand on a later line than
  // the token the parser is complaining about.
  [[noreturn]] static void failAt(int line, const QString& what) {
    raiseDefinitionError(line, what.toUtf8());
  }

 private:
  void skipBlanksAndComments() {
    while (pos_ < text_.size()) {
      const QChar c = text_[pos_];
      if (c == u'\n') {
        // The one place where lines are counted: a comment stops in front of its line break, and a
        // quoted text may not contain one.
        ++line_;
        ++pos_;
      } else if (c.isSpace()) {
        ++pos_;
      } else if (c == u'#') {
        while (pos_ < text_.size() && text_[pos_] != u'\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // A quoted text on one line; \" and \\ stand for " and \.
  QString readString() {
    QString result;
    ++pos_;
    while (true) {
      if (pos_ >= text_.size() || text_[pos_] == u'\n') fail(QStringLiteral("unterminated text"));
      const QChar c = text_[pos_++];
      if (c == u'"') return result;
      if (c == u'\\') {
        if (pos_ >= text_.size() || (text_[pos_] != u'"' && text_[pos_] != u'\\'))
          fail(QStringLiteral("unknown escape in text"));
        result += text_[pos_++];
      } else {
        result += c;
      }
    }
  }

  // Only a view, so the text must outlive the lexer; tokens hold their own copies.
  QStringView text_;
  qsizetype pos_ = 0;
  int line_ = 1;
};

// Entries and values nest by recursion; a bound keeps a hostile definition from exhausting
// the stack. The main window nests three levels deep.
constexpr int kMaxNesting = 64;

class Parser {
 public:
  // Loads the first token, which the parse methods rely on; a bad character there already throws
  // from the constructor.
  explicit Parser(QStringView text) : lexer_(text) { advance(); }

  ComponentDefinition parseWindow() {
    ComponentDefinition window = parseComponent();
    if (token_.kind != Token::Kind::End) fail(QStringLiteral("text after the window's entry"));
    return window;
  }

 private:
  void advance() {
    if (hasLookahead_) {
      // A token that was peeked at has already left the lexer, so it must be used up before a new
      // one is read.
      token_ = lookahead_;
      hasLookahead_ = false;
    } else {
      token_ = lexer_.next();
    }
  }
  const Token& peek() {
    if (!hasLookahead_) {
      lookahead_ = lexer_.next();
      hasLookahead_ = true;
    }
    return lookahead_;
  }
  bool isPunct(const Token& token, char16_t c) const {
    return token.kind == Token::Kind::Punct && token.text.front() == c;
  }
  void expectPunct(char16_t c) {
    if (!isPunct(token_, c)) fail(QStringLiteral("\"%1\" expected").arg(QChar(c)));
    advance();
  }
  QString expectName(const QString& what) {
    if (token_.kind != Token::Kind::Name) fail(what + QStringLiteral(" expected"));
    QString name = token_.text;
    advance();
    return name;
  }
  [[noreturn]] void fail(const QString& what) const { Lexer::failAt(token_.line, what); }

  // Counts one level of nesting for as long as it lives.
  class Nesting {
   public:
    explicit Nesting(Parser& parser) : parser_(parser) {
      // Components, lists and records share one counter: level 64 passes, level 65 fails. When
      // this throws, the destructor does not run and the count stays one too high, which does not
      // matter because the exception ends the whole parse.
      if (++parser_.depth_ > kMaxNesting)
        parser_.fail(QStringLiteral("nested more than %1 levels deep").arg(kMaxNesting));
    }
    ~Nesting() { --parser_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& parser_;
  };

  // Name: Class { (Name = value | entry) ... }
  ComponentDefinition parseComponent() {
    const Nesting nesting(*this);
    ComponentDefinition component;
    component.line = token_.line;
    component.name = expectName(QStringLiteral("component name"));
    expectPunct(u':');
    component.className = expectName(QStringLiteral("class name"));
    expectPunct(u'{');
    while (!isPunct(token_, u'}')) {
      // Without this check a missing brace would be reported as a missing setting name.
      if (token_.kind == Token::Kind::End) fail(QStringLiteral("\"}\" expected"));
      // Nested entries and settings both begin with a name, so the token behind it decides: a
      // colon opens an entry, anything else is read as a setting. An entry is not followed by
      // skipSeparator, so a comma or semicolon after its closing brace is an error.
      if (token_.kind == Token::Kind::Name && isPunct(peek(), u':')) {
        component.children.push_back(parseComponent());
        continue;
      }
      DefinitionSetting setting;
      setting.line = token_.line;
      setting.name = expectName(QStringLiteral("setting name"));
      expectPunct(u'=');
      setting.value = parseValue();
      component.settings.push_back(std::move(setting));
      skipSeparator();
    }
    advance();
    return component;
  }

  // A separator between settings or record fields is optional and may also follow the last one,
  // but two in a row fail because a name is expected next.
  void skipSeparator() {
    if (isPunct(token_, u',') || isPunct(token_, u';')) advance();
  }

  DefinitionValue parseValue() {
    DefinitionValue value;
    switch (token_.kind) {
      case Token::Kind::Number:
        value.kind = DefinitionValue::Kind::Number;
        value.number = token_.number;
        advance();
        return value;
      case Token::Kind::String:
        value.kind = DefinitionValue::Kind::String;
        value.text = token_.text;
        advance();
        return value;
      case Token::Kind::Name:
        value.kind = DefinitionValue::Kind::Identifier;
        value.text = token_.text;
        advance();
        return value;
      case Token::Kind::Punct:
        if (isPunct(token_, u'[')) return parseList();
        if (isPunct(token_, u'{')) return parseRecord();
        break;
      case Token::Kind::End:
        break;
    }
    fail(QStringLiteral("value expected"));
  }

  DefinitionValue parseList() {
    const Nesting nesting(*this);
    DefinitionValue value;
    value.kind = DefinitionValue::Kind::List;
    advance();
    while (!isPunct(token_, u']')) {
      value.items.push_back(parseValue());
      // Unlike settings, list items need a comma between them: [1 2] fails, while [1, 2,] and []
      // are accepted.
      if (!isPunct(token_, u']')) expectPunct(u',');
    }
    advance();
    return value;
  }

  DefinitionValue parseRecord() {
    const Nesting nesting(*this);
    DefinitionValue value;
    value.kind = DefinitionValue::Kind::Record;
    advance();
    while (!isPunct(token_, u'}')) {
      DefinitionValue::Field field;
      field.name = expectName(QStringLiteral("field name"));
      expectPunct(u'=');
      field.value = parseValue();
      // Fields are kept in the order written and names are not compared, so a repeated name gives
      // two fields.
      value.fields.push_back(std::move(field));
      skipSeparator();
    }
    advance();
    return value;
  }

  Lexer lexer_;
  Token token_;
  Token lookahead_;
  bool hasLookahead_ = false;
  int depth_ = 0;
};

}  // namespace

ComponentDefinition parseWindowDefinition(QStringView text) {
  return Parser(text).parseWindow();
}

void raiseDefinitionError(int line, const QByteArray& what) {
  throw Exception("Window definition, line " + QByteArray::number(line) + ": " + what);
}

}  // namespace userdesk::ui

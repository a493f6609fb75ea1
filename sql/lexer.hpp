#pragma once
// The tokenizer: turns SQL text into a compact vector of tokens with positions.
// Whitespace and comments are dropped. Lines are split at LF and count from 1;
// columns count characters (UTF-8 code points) from 1.
//
// A text that cannot be tokenized yields its tokens up to the fault, then one Error
// token (its message in Tokens::error), then End: the parser reports the fault only
// when it reaches it, so the first fault in text order wins.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql/ast.hpp"
#include "sql/keywords.hpp"
#include "sql/parser.hpp"

namespace vesk::sql {

enum class Tok : std::uint8_t {
    End,
    Error,
    Word,         // a plain word: an identifier or a keyword (see Token::kw)
    QuotedIdent,  // "name" or `name` (see Token::sub for the QuoteStyle)
    Number,
    String,       // any quoted string literal (see Token::sub for the LiteralKind)
    Placeholder,  // $1, @name, ? is lexed as Question
    LParen,
    RParen,
    LBracket,
    RBracket,
    LBrace,
    RBrace,
    Comma,
    Semicolon,
    Dot,
    Colon,
    DoubleColon,  // ::
    Assign,       // :=
    Star,
    Plus,
    Minus,
    Slash,
    DoubleSlash,  // //
    DoubleStar,   // **
    Percent,
    Concat,     // ||
    Eq,         // = and ==
    NotEq,      // <> and !=
    Lt,
    Gt,
    LtEq,
    GtEq,
    Spaceship,   // <=>
    ShiftLeft,   // <<
    ShiftRight,  // >>
    Arrow,       // ->
    LongArrow,   // ->>
    HashArrow,   // #>
    HashLongArrow,  // #>>
    HashMinus,   // #-
    AtArrow,     // @>
    ArrowAt,     // <@
    AtAt,        // @@
    AtQuestion,  // @?
    Question,    // ?
    QuestionPipe,  // ?|
    QuestionAnd,   // ?&
    QuestionDoubleColon,  // ?:: after an operand (Databricks' try-cast)
    Ampersand,     // &
    DoubleAmpersand,  // &&
    Pipe,          // |
    PipeArrow,     // |> (BigQuery's pipe syntax)
    Caret,         // ^
    Hash,          // #
    Tilde,         // ~
    TildeStar,     // ~*
    ExclTilde,     // !~
    ExclTildeStar, // !~*
    DoubleTilde,   // ~~
    DoubleTildeStar,   // ~~*
    ExclDoubleTilde,   // !~~
    ExclDoubleTildeStar,  // !~~*
    FatArrow,      // =>
    Dollar,        // a lone $ (the end anchor of a row pattern)
    Exclamation,   // a lone ! (DuckDB's postfix factorial: 5!)
    AtSign,        // @ written against "(" (DuckDB's absolute value: @(x))
    ColumnIndex,   // #1, #3: DuckDB's positional column reference (see Lexer::hash_comment)
    CustomOp,      // a Postgres extension operator: <->, <#>, &&&, <%, -|-, ... (see Lexer::custom_operator)
    Count  // not a kind: the number of kinds (a new kind goes above)
};

// What the text around a token of two meanings shows (Tokens::Met::flags).
// A "#>", "#>>" or "#-" followed on its line by Postgres's array of keys ("'{").
inline constexpr std::uint8_t kMetKeysFollow = 1;
// A reference first on its line with nothing after it on the line but a comma.
inline constexpr std::uint8_t kMetLoneListItem = 2;

// Token flags.
inline constexpr std::uint8_t kTokDoubledQuote = 1;  // a quoted identifier holds a doubled quote
// A "#" comment written against a word or digits ("#temp", "#1 = x") comes before the
// token (and after the one before it).
inline constexpr std::uint8_t kTokAfterHashWord = 2;

struct Token {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    Tok kind = Tok::End;
    std::uint8_t sub = 0;  // LiteralKind of a String, QuoteStyle of a QuotedIdent
    std::uint8_t flags = 0;
    Kw kw = Kw::None;  // the keyword a Word spells, or Kw::None

    Pos pos() const noexcept { return Pos{line, column}; }
};

struct Tokens {
    std::vector<Token> tokens;  // ends with at least kLookahead End tokens
    std::string error;          // the message of the Error token, when there is one
    // The tokens of two meanings met, of each kind (see TwoMeanings), in text order,
    // whichever meaning this reading gave them.
    struct Met {
        std::uint32_t offset;
        Pos pos;
        std::uint8_t flags;  // kMetKeysFollow, kMetLoneListItem: what the text around it shows
    };
    std::vector<Met> two_meanings[kTwoMeaningKindCount];
    // The kinds of which any run of the lexer over the text met a token (bit k for
    // kind k), also a run whose tokens were not kept (see tokenize). A reading that
    // reads as code a kind the reading without it met none of tokenizes the same.
    std::uint8_t kinds_met = 0;
    bool any_two_meanings() const noexcept { return kinds_met != 0; }
    static constexpr std::size_t kLookahead = 8;
};

// Tokenizes `text` (at most 4 GiB - 1 bytes; the caller checks the size) in one
// reading of its tokens of two meanings (by default, all comments).
Tokens tokenize(std::string_view text, Reading reading = {});

// The source text of a punctuation token kind ("(", "::", ...); empty for others.
std::string_view punctuation_text(Tok kind) noexcept;

}  // namespace vesk::sql

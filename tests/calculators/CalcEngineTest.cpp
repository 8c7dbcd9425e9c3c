/*
 * Drives the calculator engine directly, with no window, and compares what it holds and shows.
 * Press splits a string into keys and makes one engine call for each, after which a test reads the
 * stored expression, the main and upper lines, the answer or the memory text. Later Press calls on
 * the same engine go on from the state the earlier ones left. The parser text with its angle
 * suffixes and the number format are checked by direct calls.
 */
#include "calculators/CalcEngine.hpp"
#include "platform/WideText.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace {

using k6120::CalcEngine;

// Presses the keys of a blank-separated sequence: digits, ".", "+", "-", "neg" (sign), "*", "/",
// "^", "@", "inv", "sq", "cube", "(", ")", "pi", "e", "ans", "10^", "E", "=", "bs", "C",
// "MS", "MR", "MC", "mode", and the function names.
void Press(CalcEngine& engine, const std::string& keys)
{
    // Extraction skips runs of blanks, so the trailing blank in "2 ) " adds no key and an empty
    // string presses nothing.
    std::istringstream in(keys);
    std::string key;
    while (in >> key) {
        // Only a single character counts as a digit, so numbers are spelled out: "1 2" enters 12,
        // while "12" as one token would end up in AddFunction.
        if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
            engine.AddDigit(key[0] - '0');
        } else if (key == ".") {
            engine.AddDecimalPoint();
        } else if (key == "+") {
            engine.AddPlus();
        } else if (key == "-") {
            engine.AddMinus();
        } else if (key == "neg") {
            engine.AddSign();
        } else if (key == "*") {
            engine.AddTimes();
        } else if (key == "/") {
            engine.AddDivide();
        } else if (key == "^") {
            engine.AddPower();
        } else if (key == "@") {
            engine.AddRoot();
        } else if (key == "inv") {
            engine.AddReciprocal();
        } else if (key == "sq") {
            engine.AddSquare();
        } else if (key == "cube") {
            engine.AddCube();
        } else if (key == "(") {
            engine.OpenParenthesis();
        } else if (key == ")") {
            engine.CloseParenthesis();
        } else if (key == "pi") {
            engine.AddPi();
        } else if (key == "e") {
            engine.AddEuler();
        } else if (key == "ans") {
            engine.AddAnswer();
        } else if (key == "10^") {
            engine.AddTenPower();
        } else if (key == "E") {
            engine.AddExponent();
        } else if (key == "=") {
            engine.Evaluate();
        } else if (key == "bs") {
            engine.Backspace();
        } else if (key == "C") {
            engine.Clear();
        } else if (key == "MS") {
            engine.MemoryStore();
        } else if (key == "MR") {
            engine.MemoryRecall();
        } else if (key == "MC") {
            engine.MemoryClear();
        } else if (key == "mode") {
            engine.NextAngleMode();
        } else {
            // Whatever matches no branch above is passed on as a function name. A new key that is
            // not a function therefore needs its own branch before this one.
            engine.AddFunction(key);
        }
    }
}

struct KeyCase {
    const char* keys;
    const char* expression;     // stored expression afterwards
    const wchar_t* main;        // main line
    const wchar_t* equation;    // upper line
};

// The rows with 1/3 show the difference between reusing a result and its answer. An operator after
// "=" takes over the shown digits, so 0.3333333333*3 gives 0.9999999999, while "ans" keeps the
// full value and gives 1.
TEST(CalcEngineTest, KeySequencesGiveTheExpressionAndTheLines)
{
    // Results are those of python's '%.10g' on the same value.
    const KeyCase cases[] = {
        {"1 / 3 =", "1/3", L"0.3333333333", L"1/3="},
        {"1 / 3 = * 3 =", "0.3333333333*3", L"0.9999999999", L"0.3333333333*3="},
        {"1 / 3 = ans * 3 =", "$ANS*3", L"1", L"ANS*3="},
        {"2 / 3 =", "2/3", L"0.6666666667", L"2/3="},
        {"1 2 3 4 5 6 7 8 9 0 1 2 =", "123456789012", L"1.23456789e+11", L"123456789012="},
        {"1 0 ^ 2 0 =", "10^20", L"1e+20", L"10^20="},
        {"1 0 ^ neg 5 =", "10^-5", L"1e-05", L"10^-5="},
        {"sin 1 8 0 =", "sin(180)", L"0", L"sin(180)="},
        {"sin 9 0 =", "sin(90)", L"1", L"sin(90)="},
        {"mode sin pi / 2 =", "sin($PI/2)", L"1", L"sin(\u03C0/2)="},
        {"mode mode cos 2 0 0 =", "cos(200)", L"-1", L"cos(200)="},
        {"asin 1 =", "asin(1)", L"90", L"sin\u207B\u00B9(1)="},
        {"( 2 + 3 =", "(2+3)", L"5", L"(2+3)="},
        {"2 (", "2*(", L"2*(", L""},
        {"2 pi", "2*$PI", L"2*\u03C0", L""},
        {"2 ) ", "2", L"2", L""},
        {"( 2 ) (", "(2)*(", L"(2)*(", L""},
        {"2 sin", "2*sin(", L"2*sin(", L""},
        {"+", "", L"", L""},
        {"* / ^ @ inv sq cube", "", L"", L""},
        {"-", "-", L"-", L""},
        {"=", "", L"", L""},
        {"1 2 bs", "1", L"1", L""},
        {"2 * sin bs", "2*", L"2*", L""},
        {"5 E 3 bs", "5E", L"5E", L""},
        {"ans bs", "", L"", L""},
        {"5 E", "5E", L"5E", L""},
        {"5 + E", "5+1E", L"5+1E", L""},
        {"5 E 3 =", "5E3", L"5000", L"5E3="},
        {"1 + 1 = 5", "5", L"5", L""},
        {"1 + 1 = + 1 =", "2+1", L"3", L"2+1="},
        {"1 + 1 = bs", "1+1", L"2", L"1+1="},
        {"2 + =", "2+", L"Error", L"2+="},
        {"1 / 0 =", "1/0", L"inf", L"1/0="},
        {"4 inv =", "4>(-1)", L"0.25", L"4\u207B\u00B9="},
        {"3 sq =", "3>(2)", L"9", L"3\u00B2="},
        {"3 @ 2 7 =", "3@27", L"3", L"3\u02E3\u221A27="},
        {"sqrt 1 6 + cbrt 8 =", "sqrt(16+cbrt(8))", L"4.242640687", L"\u221A(16+\u00B3\u221A(8))="},
        {"log10 1 0 0 0 =", "log10(1000)", L"3", L"log(1000)="},
        {"e", "$EUL", L"e", L""},
        {"1 2 C", "", L"", L""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.keys);
        // A new engine for each row, since the angle mode and the last answer would otherwise
        // carry over: after a "mode" row, sin(90) would no longer be 1.
        CalcEngine engine;
        Press(engine, c.keys);
        EXPECT_EQ(engine.GetExpression(), c.expression);
        EXPECT_EQ(engine.GetMainText(), c.main);
        EXPECT_EQ(engine.GetEquationText(), c.equation);
    }
}

TEST(CalcEngineTest, ErrorKeepsTheAnswerAndEqualsRepeatsWithTheAnswer)
{
    CalcEngine engine;
    Press(engine, "6 =");
    // The digit 2 starts a new expression after the result 6. The incomplete sum then shows Error
    // but must leave the answer at 6.
    Press(engine, "2 + =");
    EXPECT_EQ(engine.GetMainText(), L"Error");
    EXPECT_EQ(engine.GetAnswer(), 6.0);
    CalcEngine repeat;
    // Each further "=" evaluates ANS*2 again with the answer just found: 2, then 4, 8 and 16.
    Press(repeat, "2 = ans * 2 = = =");
    EXPECT_EQ(repeat.GetMainText(), L"16");
}

TEST(CalcEngineTest, MemoryIsStoredOnlyFromAResult)
{
    CalcEngine engine;
    // Neither memory key does anything here: MR finds an empty memory and MS finds a typed number
    // that is not yet a result.
    Press(engine, "MR 5 MS");
    EXPECT_FALSE(engine.HasMemory());
    EXPECT_EQ(engine.GetExpression(), "5");
    Press(engine, "= MS");
    EXPECT_TRUE(engine.HasMemory());
    EXPECT_EQ(engine.GetMemoryText(), L"M = 5");
    // The 2 opens a new expression, and MR after a number inserts the multiplication sign itself,
    // so 2*$MEM is 2*5 = 10.
    Press(engine, "2 MR =");
    EXPECT_EQ(engine.GetExpression(), "2*$MEM");
    EXPECT_EQ(engine.GetMainText(), L"10");
    Press(engine, "MC");
    EXPECT_EQ(engine.GetMemoryText(), L"");
    EXPECT_FALSE(engine.HasMemory());
}

TEST(CalcEngineTest, AngleModesCycle)
{
    CalcEngine engine;
    EXPECT_EQ(engine.GetAngleModeText(), L"DEG");
    engine.NextAngleMode();
    EXPECT_EQ(engine.GetAngleModeText(), L"RAD");
    // The mode is passed to the parser as a suffix on the trigonometric names, _r for radians and
    // _o for degrees, inverse functions included.
    EXPECT_EQ(engine.ToParserText("asin(1)+cot(2)"), "asin_r(1)+cot_r(2)");
    engine.NextAngleMode();
    EXPECT_EQ(engine.GetAngleModeText(), L"GRAD");
    engine.NextAngleMode();
    EXPECT_EQ(engine.GetAngleModeText(), L"DEG");
    EXPECT_EQ(engine.ToParserText("sin(cos(tan(acot(1))))"), "sin_o(cos_o(tan_o(acot_o(1))))");
}

TEST(CalcEngineTest, FormatMatchesPrintfGeneralWithTenDigits)
{
    // Expected texts are python's '%.10g' of the same doubles.
    const std::pair<double, const char*> cases[] = {
        {1.0 / 3.0, "0.3333333333"},
        {10.0, "10"},
        {1e20, "1e+20"},
        {1e-5, "1e-05"},
        {0.3333333333 * 3, "0.9999999999"},
        {1e10, "1e+10"},
        {12345678901.0, "1.23456789e+10"},
        {-0.5, "-0.5"},
        {5e-324, "4.940656458e-324"},
        {1.0 / 7 * 1e-7, "1.428571429e-08"},
        {0.0, "0"},
    };
    // Exponent form begins where ten digits no longer suffice: 12345678901 has eleven, is rounded
    // to 1.234567890e+10 and loses its trailing zero.
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(k6120::FormatCalcNumber(value), text) << value;
    }
}

}  // namespace

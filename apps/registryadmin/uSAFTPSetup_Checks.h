#pragma once

// The rules a series and a store's series templates must keep; each answers with the message that
// names the first problem, or empty text when there is none.

#include <QString>

// A template is a series name in which placeholders {{yy}}, {{yyyy}}, {{mm}}, {{dd}} and {{store}}
// (any letter case) stand for date parts and the store; the rest must be capitals, digits, "-" or ".".
bool ValidateSerieTemplate(const QString& aTemplate, QString& aMessage);

// Capitals, digits and the separators "._-", not at either end nor two in a row, not starting with
// "AT", at most 35 characters.
QString SerieCodeProblem(const QString& aCode);
// 7 to 9 capital consonants or digits 2 to 9.
QString ValidationCodeProblem(const QString& aCode);

#pragma once

#include <QString>

// Helpers of the report window's handlers, apart from the window's own operations.
namespace report_window {

// The text with the first character of every word upper case and every other character lower case. Words are
// separated by spaces, tabs, line feeds, vertical tabs, form feeds, carriage returns and null characters.
QString ProperCase(const QString& text);

// The title of the article-code frame from the configured name of the article code: trimmed, "Código" when
// blank, in proper case.
QString ArticleCodeTitle(const QString& configuredName);

}  // namespace report_window

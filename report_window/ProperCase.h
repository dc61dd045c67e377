#pragma once

#include <QString>

// Helpers of the report window's handlers, apart from the window's own operations.
namespace report_window {

// The text with the first character of every word in title case (upper case, for all but a few letters) and
// every other character in lower case, by Unicode's full case mappings. Words are separated by spaces, tabs,
// line feeds, vertical tabs, form feeds, carriage returns and null characters, which stay as they are.
QString ProperCase(const QString& text);

// The title of the article-code frame from the configured name of the article code: trimmed, "Código" when
// blank, in proper case.
QString ArticleCodeTitle(const QString& configuredName);

}  // namespace report_window

/*
 * Turns raw page bytes into an ExtractedPage. decodeBytes picks a character set, then extractHtml
 * scans the text once, taking turns between runs of text and tags. Text runs are entity-decoded,
 * and addText sends them into the title, whole-page, main-area and heading buffers. Tags are read
 * by parseTag; scripts, styles, templates, comments and declarations are skipped. Block tags add
 * line breaks that collapse later turns into single spaces.
 */
#include "HtmlExtractor.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace SearchService {

namespace {

// Built once on first use; any name missing from this table is left in the text as written.
const QHash<QString, char32_t> &namedEntities()
{
    static const QHash<QString, char32_t> table = {
        {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
        {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"mdash", 0x2014},
        {"ndash", 0x2013}, {"hellip", 0x2026}, {"laquo", 0xAB},  {"raquo", 0xBB},   {"lsquo", 0x2018},
        {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bull", 0x2022},  {"middot", 0xB7},
        {"para", 0xB6},    {"sect", 0xA7},    {"deg", 0xB0},     {"plusmn", 0xB1},  {"times", 0xD7},
        {"divide", 0xF7},  {"euro", 0x20AC},  {"pound", 0xA3},   {"yen", 0xA5},     {"cent", 0xA2},
        {"shy", 0xAD},     {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},    {"Auml", 0xC4},
        {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"szlig", 0xDF},   {"eacute", 0xE9},  {"egrave", 0xE8},
        {"aacute", 0xE1},  {"agrave", 0xE0},  {"ccedil", 0xE7},  {"ntilde", 0xF1},  {"iacute", 0xED},
        {"oacute", 0xF3},  {"uacute", 0xFA},  {"rarr", 0x2192},  {"larr", 0x2190},  {"uarr", 0x2191},
        {"darr", 0x2193},  {"harr", 0x2194},  {"le", 0x2264},    {"ge", 0x2265},    {"ne", 0x2260},
        {"thinsp", 0x2009}, {"ensp", 0x2002}, {"emsp", 0x2003},  {"zwj", 0x200D},   {"zwnj", 0x200C},
        {"iexcl", 0xA1},   {"iquest", 0xBF},  {"micro", 0xB5},   {"frac12", 0xBD},  {"frac14", 0xBC},
        {"dagger", 0x2020}, {"prime", 0x2032}, {"hearts", 0x2665}, {"infin", 0x221E}, {"minus", 0x2212},
    };
    return table;
}

void appendCodePoint(QString &out, char32_t cp)
{
    // NUL, values above the Unicode range and lone surrogates become U+FFFD, so "&#xD800;" yields
    // the replacement character.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    out += QString::fromUcs4(&cp, 1);
}

bool isBlank(QChar c)
{
    // No-break space counts as blank, so decoded "&nbsp;" runs collapse like ordinary spaces.
    return c.isSpace() || c == QChar(0xA0);
}

// Collapses runs of blanks to one space and trims.
QString collapse(const QString &s)
{
    QString out;
    out.reserve(s.size());
    bool pendingSpace = false;
    for (QChar c : s) {
        if (isBlank(c)) {
            // A space is only held once some text exists and is only written before the next
            // non-blank, so " a  b " becomes "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

QString decodeBytes(const QByteArray &bytes)
{
    // A declared charset wins; the head of the page is ASCII in every charset we meet.
    static const QRegularExpression charsetRe(QStringLiteral("<meta[^>]+charset\\s*=\\s*[\"']?([A-Za-z0-9_\\-]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Only the first 2048 bytes are searched, read as Latin-1 so that every byte maps to one
    // character.
    const QString head = QString::fromLatin1(bytes.left(2048));
    const auto m = charsetRe.match(head);
    if (m.hasMatch()) {
        const QString name = m.captured(1).toLower();
        if (name == QLatin1String("windows-1252") || name == QLatin1String("iso-8859-1") ||
            name == QLatin1String("latin1") || name == QLatin1String("us-ascii"))
            return QString::fromLatin1(bytes);
        if (auto enc = QStringConverter::encodingForName(name.toLatin1().constData())) {
            QStringDecoder dec(*enc);
            return dec.decode(bytes);
        }
    }
    // Without a usable charset, strict UTF-8 is tried first; any invalid sequence sends the whole
    // page to Latin-1, which accepts every byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

struct Tag
{
    QString name; // lower case, without '/'
    bool closing = false;
    QHash<QString, QString> attrs; // lower-case names, decoded values
};

// Parses the tag starting at s[pos] == '<'; returns the index after '>'.
qsizetype parseTag(const QString &s, qsizetype pos, Tag &tag)
{
    // An optional '/' marks a closing tag. The name stops at a blank, '>' or '/', so "<br/>" gives
    // "br".
    qsizetype i = pos + 1;
    const qsizetype n = s.size();
    if (i < n && s[i] == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && !isBlank(s[i]) && s[i] != QLatin1Char('>') && s[i] != QLatin1Char('/'))
        ++i;
    tag.name = s.mid(nameStart, i - nameStart).toLower();
    // Each pass skips blanks and slashes, then reads a name and an optional value. A quoted value
    // runs to its matching quote even across '>'; an unclosed quote takes the rest of the page.
    while (i < n && s[i] != QLatin1Char('>')) {
        while (i < n && (isBlank(s[i]) || s[i] == QLatin1Char('/')))
            ++i;
        const qsizetype an = i;
        while (i < n && !isBlank(s[i]) && s[i] != QLatin1Char('=') && s[i] != QLatin1Char('>'))
            ++i;
        const QString attrName = s.mid(an, i - an).toLower();
        while (i < n && isBlank(s[i]))
            ++i;
        QString value;
        if (i < n && s[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && isBlank(s[i]))
                ++i;
            if (i < n && (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\''))) {
                const QChar q = s[i++];
                const qsizetype vs = i;
                while (i < n && s[i] != q)
                    ++i;
                value = s.mid(vs, i - vs);
                if (i < n)
                    ++i;
            } else {
                const qsizetype vs = i;
                while (i < n && !isBlank(s[i]) && s[i] != QLatin1Char('>'))
                    ++i;
                value = s.mid(vs, i - vs);
            }
        }
        // A repeated attribute replaces the earlier one; values are entity-decoded here.
        if (!attrName.isEmpty())
            tag.attrs.insert(attrName, decodeEntities(value));
        if (an == i && i < n && s[i] != QLatin1Char('>'))
            ++i; // stray character; never loop in place
    }
    // A tag without '>' swallows the rest of the page.
    return i < n ? i + 1 : n;
}

bool isBlockTag(const QString &name)
{
    // A block tag adds "\n", so words of adjacent cells or paragraphs stay apart after collapsing.
    static const QStringList blocks = {"p",     "div",   "br",  "li",    "ul",      "ol",      "tr",    "td",
                                       "th",    "table", "h1",  "h2",    "h3",      "h4",      "h5",    "h6",
                                       "pre",   "dt",    "dd",  "dl",    "section", "article", "main",  "header",
                                       "footer", "nav",  "blockquote", "hr", "title", "form",  "option", "aside"};
    return blocks.contains(name);
}

} // namespace

QString decodeEntities(const QString &s)
{
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != QLatin1Char('&')) {
            out += s[i];
            continue;
        }
        qsizetype j = i + 1;
        // The reference name is made of letters, digits and '#', at most 32 characters after '&'.
        // The ';' is optional, so "&lt b" still decodes. In "AT&T;" the name "T" is unknown, so
        // the '&' is kept as text.
        while (j < n && j - i <= 32 && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('#')))
            ++j;
        const QString name = s.mid(i + 1, j - i - 1);
        const bool terminated = j < n && s[j] == QLatin1Char(';');
        bool ok = false;
        char32_t cp = 0;
        if (name.startsWith(QLatin1Char('#'))) {
            // Hex for "&#x2014;", decimal for "&#39;". A name such as "#" or "#xzz" fails to
            // parse, so the '&' is copied as it stands.
            if (name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')))
                cp = name.mid(2).toUInt(&ok, 16);
            else
                cp = name.mid(1).toUInt(&ok, 10);
        } else {
            const auto it = namedEntities().constFind(name);
            if (it != namedEntities().constEnd()) {
                cp = *it;
                ok = true;
            }
        }
        if (!ok || name.isEmpty()) {
            out += s[i];
            continue;
        }
        appendCodePoint(out, cp);
        // Here i skips past the ';' when there is one, else it lands before the character that
        // ended the name. "&lt;b" resumes at 'b', and "&lt b" keeps the space.
        i = terminated ? j : j - 1;
    }
    return out;
}

QString escapeHtml(const QString &s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        // Single quotes pass through, so the output belongs in text or double-quoted attributes
        // only.
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

ExtractedPage extractHtml(const QByteArray &bytes)
{
    const QString s = decodeBytes(bytes);
    ExtractedPage page;
    QString all, mainText, title, heading;
    QString mainTag;
    int mainDepth = 0;
    bool inTitle = false;
    int headingLevel = 0;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Inside the title, text goes only to the title. Otherwise it always goes to the page text, to
    // the main text while a main area is open, and to the heading while an h1 to h3 is open.
    auto addText = [&](const QString &t) {
        if (inTitle) {
            title += t;
            return;
        }
        all += t;
        if (mainDepth > 0)
            mainText += t;
        if (headingLevel)
            heading += t;
    };
    while (i < n) {
        const qsizetype lt = s.indexOf(QLatin1Char('<'), i);
        const qsizetype end = lt < 0 ? n : lt;
        if (end > i)
            addText(decodeEntities(s.mid(i, end - i)));
        if (lt < 0)
            break;
        i = lt;
        // An unclosed comment hides the rest of the page.
        if (s.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = s.indexOf(QLatin1String("-->"), i + 4);
            i = close < 0 ? n : close + 3;
            continue;
        }
        // Doctype, CDATA and processing instructions are skipped up to the first '>'.
        if (i + 1 < n && (s[i + 1] == QLatin1Char('!') || s[i + 1] == QLatin1Char('?'))) {
            const qsizetype close = s.indexOf(QLatin1Char('>'), i);
            i = close < 0 ? n : close + 1;
            continue;
        }
        // A '<' not followed by a letter or '/' is text, so "a < b" keeps its '<'.
        if (i + 1 >= n || !(s[i + 1].isLetter() || s[i + 1] == QLatin1Char('/'))) {
            addText(QStringLiteral("<"));
            ++i;
            continue;
        }
        Tag tag;
        i = parseTag(s, i, tag);
        // The content is skipped up to the first case-insensitive "</name" and then its '>'. An
        // unclosed script ends the scan.
        if (!tag.closing && (tag.name == QLatin1String("script") || tag.name == QLatin1String("style") ||
                             tag.name == QLatin1String("template"))) {
            const QString closeTag = QLatin1String("</") + tag.name;
            const qsizetype close = s.indexOf(closeTag, i, Qt::CaseInsensitive);
            if (close < 0) {
                i = n;
            } else {
                const qsizetype gt = s.indexOf(QLatin1Char('>'), close);
                i = gt < 0 ? n : gt + 1;
            }
            continue;
        }
        // A description meta always overwrites. og:description is used only while no description
        // is set, so a later name="description" still wins. Meta tags add no text.
        if (tag.name == QLatin1String("meta") && !tag.closing) {
            const QString name = tag.attrs.value(QStringLiteral("name")).toLower();
            const QString property = tag.attrs.value(QStringLiteral("property")).toLower();
            if (name == QLatin1String("description") ||
                (page.description.isEmpty() && property == QLatin1String("og:description")))
                page.description = collapse(tag.attrs.value(QStringLiteral("content")));
            continue;
        }
        if (tag.name == QLatin1String("title")) {
            // Only the first title element feeds the title, because a later opening tag finds it
            // non-empty.
            inTitle = !tag.closing && title.isEmpty();
        } else if (tag.name.size() == 2 && tag.name[0] == QLatin1Char('h') && tag.name[1] >= QLatin1Char('1') &&
                   tag.name[1] <= QLatin1Char('3')) {
            if (!tag.closing) {
                // An opening h1 to h3 restarts the buffer. A closing tag of any of these levels
                // ends the heading; trailing pilcrows and spaces are cut before it is kept.
                headingLevel = tag.name[1].digitValue();
                heading.clear();
            } else if (headingLevel) {
                QString h = collapse(heading);
                while (h.endsWith(QChar(0xB6)) || h.endsWith(QLatin1Char(' ')))
                    h.chop(1);
                if (!h.isEmpty())
                    page.headings << h;
                headingLevel = 0;
            }
        }
        // The depth counts nested tags of the same name, so an inner <div> closing does not end a
        // role="main" div. Once the main text is non-empty, no later area starts.
        if (mainDepth > 0 && tag.name == mainTag) {
            mainDepth += tag.closing ? -1 : 1;
        } else if (mainDepth == 0 && mainText.isEmpty() && !tag.closing &&
                   (tag.name == QLatin1String("main") || tag.name == QLatin1String("article") ||
                    tag.attrs.value(QStringLiteral("role")) == QLatin1String("main"))) {
            mainTag = tag.name;
            mainDepth = 1;
        }
        if (isBlockTag(tag.name))
            addText(QStringLiteral("\n"));
        else if (tag.name == QLatin1String("img") && tag.attrs.contains(QStringLiteral("alt")))
            addText(QLatin1Char(' ') + tag.attrs.value(QStringLiteral("alt")) + QLatin1Char(' '));
    }
    page.title = collapse(title);
    // If the main area held only blanks, the whole-page text is used. Pilcrows are removed before
    // the final collapse.
    QString body = collapse(mainText).isEmpty() ? all : mainText;
    page.text = collapse(body.remove(QChar(0xB6)));
    return page;
}

ExtractedPage extractText(const QByteArray &bytes)
{
    ExtractedPage page;
    const QString s = decodeBytes(bytes);
    // The first line with non-blank text, collapsed and cut to 100 characters, is the title. The
    // body is collapsed whole, so its line breaks become spaces.
    for (const QString &line : s.split(QLatin1Char('\n'))) {
        const QString t = collapse(line);
        if (!t.isEmpty()) {
            page.title = t.left(100);
            break;
        }
    }
    page.text = collapse(s);
    return page;
}

} // namespace SearchService

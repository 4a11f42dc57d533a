/*
 * Writes the SOAP 1.1 request for doGoogleSearch and turns the answer into a GoogleSearchResult.
 * buildSearchRequest writes the envelope as plain text, escaping each parameter and giving it an
 * xsi:type. decodeSearchResponse parses the answer with pugixml and refuses a doctype. It checks
 * the Envelope and Body, raises a Fault as SoapFault, finds the response element and hands its
 * return value to Decoder. Decoder indexes every element once, then reads section-5 structs,
 * arrays and scalars, following href references. GoogleSearchPort posts the request over HTTP and
 * reports transport errors, non-200 answers and every decoding problem as SearchError through
 * fail.
 */
#include "search/GoogleSearch.h"

#include <QUrl>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace GoogleSearch {
namespace {

constexpr std::string_view EnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view EncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
// Decoder::index recognises xsi:type and xsi:nil under both this namespace and the 1999 one.
constexpr std::string_view XsiNs2001 = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view XsiNs1999 = "http://www.w3.org/1999/XMLSchema-instance";
// checkType requires struct types, and array types other than SOAP-ENC:Array, to resolve to this
// namespace.
constexpr std::string_view ServiceNs = ServiceNamespace;

// Builds the QString from the view's pointer and length, so it needs no terminating null. That
// matters for views from prefixPart and localPart, which point into the middle of a name.
QString qs(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// Every decoding and address error in this file leaves through here as a SearchError; it never
// returns.
[[noreturn]] void fail(const QString &text)
{
    throw SearchError(text.toStdString());
}

// A view of one element of the parsed answer with the namespace lookups SOAP needs. pugixml
// keeps prefixes as written, so names and QNames are resolved here, each in its own scope.
class XmlNode
{
public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node node) : m_node(node) {}

    explicit operator bool() const { return bool(m_node); }
    bool operator==(const XmlNode &other) const { return m_node == other.m_node; }
    // pugixml's internal node pointer identifies an element across XmlNode copies. Decoder uses it
    // for its index and its active set.
    const void *key() const { return m_node.internal_object(); }

    // Only the part after the first colon is kept: 'SOAP-ENV:Body' gives 'Body'.
    std::string_view name() const { return localPart(m_node.name()); }
    QString qname() const { return QString::fromUtf8(name().data(), qsizetype(name().size())); }
    // An unprefixed name looks up the default namespace. When none is declared it gets an empty,
    // non-null URI.
    std::string_view ns() const { return resolvePrefix(prefixPart(m_node.name())); }

    // An attribute without prefix (id, href, root...).
    const char *attribute(std::string_view localName) const
    {
        // The whole attribute name is compared, so a prefixed attribute such as 'x:id' never
        // matches 'id'.
        for (pugi::xml_attribute a = m_node.first_attribute(); a; a = a.next_attribute())
            if (localName == a.name())
                return a.value();
        return nullptr;
    }
    // An attribute in a namespace, whatever prefix the answer gave it.
    const char *attribute(std::string_view namespaceUri, std::string_view localName) const
    {
        for (pugi::xml_attribute a = m_node.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view prefix = prefixPart(a.name());
            // Namespace declarations are skipped. Unprefixed attributes have no namespace, so they
            // never match here.
            if (!prefix.empty() && prefix != "xmlns" && localPart(a.name()) == localName &&
                resolvePrefix(prefix) == namespaceUri)
                return a.value();
        }
        return nullptr;
    }
    // The namespace bound to prefix here; a null view when it is not declared.
    std::string_view resolvePrefix(std::string_view prefix) const
    {
        // The xml prefix is bound without ever being declared.
        if (prefix == "xml")
            return "http://www.w3.org/XML/1998/namespace";
        // Walks from this element outward through its ancestors, so the innermost declaration
        // wins.
        for (pugi::xml_node n = m_node; n && n.type() == pugi::node_element; n = n.parent()) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                const std::string_view attr = a.name();
                // An empty prefix needs a plain xmlns attribute. Otherwise the name must be
                // 'xmlns:' followed by exactly the prefix: prefix 'ns1' matches only 'xmlns:ns1',
                // nine characters long.
                if (prefix.empty() ? attr == "xmlns"
                                   : (attr.size() == prefix.size() + 6 && attr.substr(0, 6) == "xmlns:" &&
                                      attr.substr(6) == prefix))
                    return a.value();
            }
        }
        // Callers tell the two results apart by data(): an undeclared default namespace gives ""
        // (no namespace), and an undeclared prefix gives a null view.
        return prefix.empty() ? std::string_view("") : std::string_view();
    }

    template <typename F> void forEachChild(F &&f) const
    {
        // Text, comments and processing instructions are passed over; only elements reach f.
        for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                f(XmlNode(c));
    }
    // An empty localName takes the first element of any name. Otherwise names are compared without
    // their prefix.
    XmlNode firstChild(std::string_view localName = {}) const
    {
        for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && (localName.empty() || localPart(c.name()) == localName))
                return XmlNode(c);
        return {};
    }
    bool hasChildElements() const { return bool(firstChild()); }

    // Character data directly inside; an empty element gives an empty, non-null text.
    QString text() const
    {
        const pugi::xml_node first = m_node.first_child();
        if (!first)
            return QString(QLatin1String(""));
        // The common case, a single text node, is returned without first collecting into a byte
        // buffer.
        if (!first.next_sibling() && first.type() == pugi::node_pcdata)
            return QString::fromUtf8(first.value());
        QByteArray bytes;
        // Mixed content joins its text and CDATA pieces and ignores child elements and comments;
        // 'a<![CDATA[b]]>c' gives 'abc'.
        for (pugi::xml_node c = first; c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                bytes += c.value();
        return bytes.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(bytes);
    }

    pugi::xml_node raw() const { return m_node; }

    static std::string_view localPart(std::string_view name)
    {
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    // With no colon the prefix is a null view. resolvePrefix treats it like an empty prefix,
    // because empty() is true for both.
    static std::string_view prefixPart(std::string_view name)
    {
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    }

private:
    pugi::xml_node m_node;
};

// The returned node only wraps a handle into doc, so the caller's document must outlive every
// XmlNode taken from it.
XmlNode parseTree(pugi::xml_document &doc, const QByteArray &xml)
{
    // Document type declarations are kept in the tree only so they can be refused: pugixml never
    // expands declared entities, and a SOAP message may not carry one anyway.
    const pugi::xml_parse_result parsed = doc.load_buffer(
        xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
    if (!parsed)
        fail(QStringLiteral("The search service's answer is not valid XML: %1 (at byte %2)")
                 .arg(QString::fromUtf8(parsed.description()))
                 .arg(parsed.offset));
    // Only the document's top-level nodes are searched for the doctype node that parse_doctype
    // keeps.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            fail(QStringLiteral(
                "The search service's answer carries a document type declaration, which is not allowed"));
    const XmlNode root(doc.document_element());
    // Input holding only a declaration or comments parses without error but has no document
    // element.
    if (!root)
        fail(QStringLiteral("The search service's answer is not valid XML: it has no element"));
    return root;
}

// Reads section-5 encoded values: inline or multi-referenced, typed or untyped.
class Decoder
{
public:
    // Indexing up front turns each later lookup of scope, xsi:type, href or id into a binary
    // search or hash lookup instead of a tree walk.
    explicit Decoder(const XmlNode &root) { index(root); }

    // Fields are matched by local name, and unknown ones are ignored. A repeated scalar field
    // overwrites the earlier value, while the two list fields keep appending.
    GoogleSearchResult searchResult(const XmlNode &accessor)
    {
        GoogleSearchResult r;
        forEachField(accessor, "GoogleSearchResult", [&](std::string_view field, const XmlNode &v) {
            if (field == "documentFiltering")
                r.documentFiltering = boolean(v);
            else if (field == "searchComments")
                r.searchComments = string(v);
            else if (field == "estimatedTotalResultsCount")
                r.estimatedTotalResultsCount = integer(v);
            else if (field == "estimateIsExact")
                r.estimateIsExact = boolean(v);
            else if (field == "resultElements")
                forEachItem(v, [&](const XmlNode &item) { r.resultElements.append(resultElement(item)); });
            else if (field == "searchQuery")
                r.searchQuery = string(v);
            else if (field == "startIndex")
                r.startIndex = integer(v);
            else if (field == "endIndex")
                r.endIndex = integer(v);
            else if (field == "searchTips")
                r.searchTips = string(v);
            else if (field == "directoryCategories")
                forEachItem(v, [&](const XmlNode &item) {
                    // A nil category item is dropped rather than appended empty.
                    if (auto c = directoryCategory(item))
                        r.directoryCategories.append(*c);
                });
            else if (field == "searchTime")
                r.searchTime = real(v);
        });
        return r;
    }

private:
    ResultElement resultElement(const XmlNode &accessor)
    {
        ResultElement e;
        forEachField(accessor, "ResultElement", [&](std::string_view field, const XmlNode &v) {
            if (field == "summary")
                e.summary = string(v);
            else if (field == "URL")
                e.URL = string(v);
            else if (field == "snippet")
                e.snippet = string(v);
            else if (field == "title")
                e.title = string(v);
            else if (field == "cachedSize")
                e.cachedSize = string(v);
            else if (field == "relatedInformationPresent")
                e.relatedInformationPresent = boolean(v);
            else if (field == "hostName")
                e.hostName = string(v);
            else if (field == "directoryCategory")
                e.directoryCategory = directoryCategory(v);
            else if (field == "directoryTitle")
                e.directoryTitle = string(v);
        });
        return e;
    }

    std::optional<DirectoryCategory> directoryCategory(const XmlNode &accessor)
    {
        // Nil gives nullopt, so a missing category stays distinguishable from one whose fields are
        // all empty.
        if (resolve(accessor).nil)
            return std::nullopt;
        DirectoryCategory c;
        forEachField(accessor, "DirectoryCategory", [&](std::string_view field, const XmlNode &v) {
            if (field == "fullViewableName")
                c.fullViewableName = string(v);
            else if (field == "specialEncoding")
                c.specialEncoding = string(v);
        });
        return c;
    }

    enum class Kind { Scalar, Struct, Array };

    // What the decoder asks of an element, read once: SOAP answers put xsi:type on nearly every
    // element, and resolving each prefix by walking up the tree again and again dominated the cost.
    struct Scope
    {
        // The parent chain mirrors element nesting. The declarations are views into the pugixml
        // document's attribute storage.
        const Scope *parent = nullptr;
        std::vector<std::pair<std::string_view, std::string_view>> declarations;

        // The namespace bound to prefix; a null view when it is not declared.
        std::string_view resolve(std::string_view prefix) const
        {
            // Searches the innermost scope first, and within a scope the first matching
            // declaration wins.
            for (const Scope *s = this; s; s = s->parent)
                for (const auto &[p, uri] : s->declarations)
                    if (p == prefix)
                        return uri;
            if (prefix == "xml")
                return "http://www.w3.org/XML/1998/namespace";
            return prefix.empty() ? std::string_view("") : std::string_view();
        }
    };
    struct Info
    {
        // Shares the parent's Scope pointer when this element declares no namespaces.
        const Scope *scope = nullptr;
        const char *type = nullptr; // xsi:type
        const char *href = nullptr;
        bool nil = false;
    };

    // Walks without recursion: the answer's depth is the sender's choice.
    void index(const XmlNode &root)
    {
        // Each entry pairs an element with the scope in effect at its parent.
        std::vector<std::pair<pugi::xml_node, const Scope *>> pending{{root.raw(), nullptr}};
        while (!pending.empty()) {
            const auto [node, parentScope] = pending.back();
            pending.pop_back();
            Info info;
            info.scope = parentScope;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                const std::string_view name = a.name();
                if (name == "xmlns" || name.substr(0, 6) == "xmlns:") {
                    // A Scope is created only at the first declaration on an element. Elements
                    // without xmlns attributes therefore cost no scope of their own.
                    if (info.scope == parentScope)
                        info.scope = &m_scopes.emplace_back(Scope{parentScope, {}});
                    // The scope was created a line earlier as a non-const object, so writing
                    // through the cast is allowed.
                    const_cast<Scope *>(info.scope)
                        ->declarations.emplace_back(name.size() > 6 ? name.substr(6) : std::string_view(""),
                                                    a.value());
                }
            }
            // A second pass, run once all declarations on this element are known, so an xsi prefix
            // declared on the same element still resolves.
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                const std::string_view name = a.name();
                const std::string_view prefix = XmlNode::prefixPart(name);
                if (prefix.empty()) {
                    if (name == "href")
                        info.href = a.value();
                    else if (name == "id" && *a.value())
                        m_ids.emplace(std::string_view(a.value()), XmlNode(node));
                    continue;
                }
                // With no scope at all, no prefix is declared, so every prefixed attribute is
                // skipped.
                const std::string_view uri = info.scope ? info.scope->resolve(prefix) : std::string_view();
                if (uri != XsiNs2001 && uri != XsiNs1999)
                    continue;
                const std::string_view local = XmlNode::localPart(name);
                if (local == "type")
                    info.type = a.value();
                else if (local == "nil")
                    info.nil = std::string_view(a.value()) == "true" || std::string_view(a.value()) == "1";
            }
            m_info.emplace_back(node.internal_object(), info);
            // Children are pushed last to first, so they are popped, and indexed, in document
            // order.
            for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling())
                if (c.type() == pugi::node_element)
                    pending.emplace_back(c, info.scope);
        }
        // Nodes are allocated in document order, so this is nearly sorted already.
        std::sort(m_info.begin(), m_info.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    }

    // Binary search by node pointer over m_info, which index() sorted.
    const Info &info(const XmlNode &node) const
    {
        const auto at =
            std::lower_bound(m_info.begin(), m_info.end(), node.key(),
                             [](const auto &entry, const void *key) { return entry.first < key; });
        return at->second;
    }

    // A value as the decoder sees it: the element behind any href chain, what was indexed of
    // it, and whether it (or the reference to it) is nil.
    struct Value
    {
        XmlNode node;
        const Info *info;
        bool nil;
    };

    // Follows href="#id" to the value it stands for; a chain of references is followed too.
    Value resolve(const XmlNode &accessor) const
    {
        // Nil is sticky: a nil reference, or any nil element along the chain, makes the whole
        // value nil.
        Value v{accessor, &info(accessor), false};
        v.nil = v.info->nil;
        for (int hops = 0; v.info->href; ++hops) {
            const char *href = v.info->href;
            // Only same-document references of the form '#id' are followed.
            if (*href != '#')
                fail(QStringLiteral("The search service's answer refers to an outside value (%1)")
                         .arg(QString::fromUtf8(href)));
            // The text after '#' is looked up: href="#id3" finds the element carrying id="id3".
            const auto target = m_ids.find(std::string_view(href + 1));
            if (target == m_ids.end())
                fail(QStringLiteral("The search service's answer refers to a missing value (%1)")
                         .arg(QString::fromUtf8(href)));
            // The count is checked only after the target is found. Up to 65 references are
            // followed, and a 66th fails. A loop such as #a pointing to #b and back ends the same
            // way.
            if (hops > 64)
                fail(QStringLiteral("The search service's answer has a reference loop at %1")
                         .arg(QString::fromUtf8(href)));
            v.node = target->second;
            v.info = &info(v.node);
            v.nil = v.nil || v.info->nil;
        }
        return v;
    }

    // Checks xsi:type, when present, against the kind of value the field needs. Its prefix is
    // resolved in the value element's own scope: multi-ref elements usually declare it locally.
    void checkType(const Value &value, Kind kind, const char *structName = nullptr) const
    {
        const Info &valueInfo = *value.info;
        // An absent or empty xsi:type accepts any kind of value.
        if (!valueInfo.type || !*valueInfo.type)
            return;
        // Answers repeat a handful of types in a handful of scopes; each pair is judged once.
        for (const Checked &c : m_checked)
            if (c.scope == valueInfo.scope && c.kind == kind && c.structName == structName &&
                c.type == valueInfo.type)
                return;
        const std::string_view type = valueInfo.type;
        const std::string_view prefix = XmlNode::prefixPart(type);
        const std::string_view local = XmlNode::localPart(type);
        const std::string_view uri = valueInfo.scope ? valueInfo.scope->resolve(prefix) : std::string_view();
        // A null view means the type's prefix is undeclared in the value's scope. An unprefixed
        // type takes the default namespace instead.
        if (uri.data() == nullptr)
            fail(QStringLiteral("The search service's answer uses the undeclared prefix '%1' in the type %2")
                     .arg(qs(prefix), qs(type)));
        // Any namespace naming XMLSchema but not instance counts, so both schema years pass;
        // 'xsd:int' under the 2001 XMLSchema namespace is a scalar.
        const bool isXsd =
            uri.find("XMLSchema") != std::string_view::npos && uri.find("instance") == std::string_view::npos;
        const bool isArray = uri == EncodingNs && local == "Array";
        bool ok = true;
        switch (kind) {
        case Kind::Scalar:
            // Scalars take XML Schema types, or SOAP-ENC types other than Array, such as
            // SOAP-ENC:string.
            ok = !isArray && (isXsd || uri == EncodingNs);
            break;
        case Kind::Struct:
            // Struct types must be in the service namespace. When structName is given, the local
            // name must equal it, e.g. ResultElement.
            ok = uri == ServiceNs && (!structName || local == structName);
            break;
        case Kind::Array:
            // A service type counts as an array only if its local name ends in 'Array' and is
            // longer than that: 'FooArray' passes, plain 'Array' does not.
            ok = isArray ||
                 (uri == ServiceNs && local.size() > 5 && local.substr(local.size() - 5) == "Array");
            break;
        }
        if (ok) {
            // Only passing checks are cached. The type is compared by content on later lookups,
            // not by its address.
            m_checked.push_back({valueInfo.scope, kind, structName, type});
            return;
        }
        fail(QStringLiteral("The search service's answer has a value of type %1 where a %2 was expected")
                 .arg(qs(type), kind == Kind::Scalar  ? QStringLiteral("simple value")
                                : kind == Kind::Array ? QStringLiteral("list")
                                                      : QString::fromLatin1(structName)));
    }

    // Marks a struct or array element as open for the guard's lifetime. Reaching it again while
    // still open, as when an href leads back to an enclosing value, fails instead of recursing
    // forever.
    class ActiveGuard
    {
    public:
        ActiveGuard(std::unordered_set<const void *> &active, const XmlNode &node)
            : m_active(active), m_key(node.key())
        {
            if (!m_active.insert(m_key).second)
                fail(QStringLiteral("The search service's answer contains a value that contains itself"));
        }
        // Removing the key on exit lets one shared multiRef element be read again through a
        // separate reference.
        ~ActiveGuard() { m_active.erase(m_key); }

    private:
        std::unordered_set<const void *> &m_active;
        const void *m_key;
    };

    template <typename F> void forEachField(const XmlNode &accessor, const char *structName, F &&onField)
    {
        const Value value = resolve(accessor);
        if (value.nil)
            return;
        checkType(value, Kind::Struct, structName);
        ActiveGuard guard(m_active, value.node);
        // Fields are matched by local name, whatever prefix or namespace the child element
        // carries.
        value.node.forEachChild([&](const XmlNode &child) { onField(child.name(), child); });
    }

    template <typename F> void forEachItem(const XmlNode &accessor, F &&onItem)
    {
        const Value value = resolve(accessor);
        if (value.nil)
            return;
        checkType(value, Kind::Array);
        // Only the prefix in arrayType is checked for being declared. The array type itself is not
        // compared.
        if (const char *arrayType = value.node.attribute(EncodingNs, "arrayType")) {
            const std::string_view prefix = XmlNode::prefixPart(arrayType);
            if (!prefix.empty() && value.info->scope->resolve(prefix).data() == nullptr)
                fail(QStringLiteral(
                         "The search service's answer uses the undeclared prefix '%1' in the type %2")
                         .arg(qs(prefix), QString::fromUtf8(arrayType)));
        }
        ActiveGuard guard(m_active, value.node);
        // The declared size is not trusted: the items present are the items.
        value.node.forEachChild(onItem);
    }

    // A nil value gives a null QString and is reported through *nil when the caller asks.
    QString scalarText(const XmlNode &accessor, bool *nil = nullptr) const
    {
        const Value value = resolve(accessor);
        if (nil)
            *nil = value.nil;
        if (value.nil)
            return {};
        checkType(value, Kind::Scalar);
        // Without this check, text() would silently drop child elements and return only the
        // surrounding text.
        if (value.node.hasChildElements())
            fail(QStringLiteral("The search service's answer has markup inside the simple value %1")
                     .arg(accessor.qname()));
        return value.node.text();
    }

    QString string(const XmlNode &v) const { return scalarText(v); }

    // The four xsd:boolean spellings are accepted after trimming, and nil reads as false.
    bool boolean(const XmlNode &v) const
    {
        bool nil = false;
        const QString t = scalarText(v, &nil).trimmed();
        if (nil)
            return false;
        if (t == u"true" || t == u"1")
            return true;
        if (t == u"false" || t == u"0")
            return false;
        fail(QStringLiteral("The search service's answer has '%1' where %2 should be true or false")
                 .arg(t, v.qname()));
    }

    int integer(const XmlNode &v) const
    {
        bool nil = false;
        const QString t = scalarText(v, &nil).trimmed();
        if (nil)
            return 0;
        bool ok = false;
        // A leading '+' is removed before conversion, so '+42' gives 42. Out-of-range values set
        // ok to false and fail.
        const int n = t.startsWith(u'+') ? t.mid(1).toInt(&ok) : t.toInt(&ok);
        if (!ok)
            fail(QStringLiteral("The search service's answer has '%1' where %2 should be a whole number")
                     .arg(t, v.qname()));
        return n;
    }

    double real(const XmlNode &v) const
    {
        bool nil = false;
        const QString t = scalarText(v, &nil).trimmed();
        if (nil)
            return 0.0;
        if (t == u"INF")
            return INFINITY;
        if (t == u"-INF")
            return -INFINITY;
        if (t == u"NaN")
            return NAN;
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("The search service's answer has '%1' where %2 should be a number")
                     .arg(t, v.qname()));
        return d;
    }

    struct Checked
    {
        const Scope *scope;
        Kind kind;
        const char *structName;
        std::string_view type;
    };
    // Mutable because checkType is const yet fills this cache.
    mutable std::vector<Checked> m_checked;
    std::deque<Scope> m_scopes;
    std::vector<std::pair<const void *, Info>> m_info;
    // Keys are views into id attribute values owned by the pugixml document.
    std::unordered_map<std::string_view, XmlNode> m_ids;
    std::unordered_set<const void *> m_active;
};

// Character data for the request. Characters XML 1.0 cannot carry at all (controls other than
// tab, line feed and carriage return) are left out; a carriage return is kept as a reference,
// since a parser would otherwise turn it into a line feed.
void appendEscaped(QByteArray &out, const QString &value)
{
    // Works byte by byte on UTF-8. Every byte of a multi-byte character is 0x80 or above and
    // passes through unchanged, so only ASCII controls are dropped.
    const QByteArray utf8 = value.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            // The cast is needed because char may be signed, which would make bytes 0x80 and above
            // compare as negative.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
                out += c;
        }
    }
}

// Writes e.g. <start xsi:type="xsd:int">10</start>. Only the value is escaped, and name and type
// are inserted as given.
void appendParameter(QByteArray &out, const char *name, const char *type, const QString &value)
{
    out += '<';
    out += name;
    out += " xsi:type=\"";
    out += type;
    out += "\">";
    appendEscaped(out, value);
    out += "</";
    out += name;
    out += '>';
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QByteArray buildSearchRequest(const SearchArguments &args)
{
    QByteArray out;
    out.reserve(1024);
    // The xsi and xsd prefixes used by every appendParameter call are declared once on the
    // envelope.
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<SOAP-ENV:Body><ns1:doGoogleSearch xmlns:ns1=\"urn:GoogleSearch\" "
           "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
    // All ten parameters are always written, even when a string is empty.
    appendParameter(out, "key", "xsd:string", args.key);
    appendParameter(out, "q", "xsd:string", args.q);
    appendParameter(out, "start", "xsd:int", QString::number(args.start));
    appendParameter(out, "maxResults", "xsd:int", QString::number(args.maxResults));
    appendParameter(out, "filter", "xsd:boolean", boolText(args.filter));
    appendParameter(out, "restrict", "xsd:string", args.restrict);
    appendParameter(out, "safeSearch", "xsd:boolean", boolText(args.safeSearch));
    appendParameter(out, "lr", "xsd:string", args.lr);
    appendParameter(out, "ie", "xsd:string", args.ie);
    appendParameter(out, "oe", "xsd:string", args.oe);
    out += "</ns1:doGoogleSearch></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

GoogleSearchResult decodeSearchResponse(const QByteArray &xml)
{
    // doc lives for the whole decode, because XmlNode and Decoder hold views into it.
    pugi::xml_document doc;
    const XmlNode root = parseTree(doc, xml);
    if (root.ns() != EnvelopeNs || root.name() != "Envelope")
        fail(QStringLiteral("The search service did not answer with a SOAP 1.1 envelope"));
    XmlNode body;
    // Only the first Body element in the envelope namespace is used.
    root.forEachChild([&](const XmlNode &c) {
        if (!body && c.ns() == EnvelopeNs && c.name() == "Body")
            body = c;
    });
    if (!body)
        fail(QStringLiteral("The search service's answer has no SOAP body"));

    XmlNode response;
    body.forEachChild([&](const XmlNode &c) {
        // Names first: resolving prefixes for each of the many multiRef siblings is the slow part.
        if (c.name() == "multiRef")
            return;
        if (c.name() == "Fault" && c.ns() == EnvelopeNs) {
            const XmlNode text = c.firstChild("faultstring");
            const XmlNode code = c.firstChild("faultcode");
            // faultstring is preferred. If it is empty or absent, the faultcode text goes into the
            // message instead.
            QString message = text ? text.text().trimmed() : QString();
            if (message.isEmpty())
                message = QStringLiteral("The search service reported a fault %1")
                              .arg(code ? code.text().trimmed() : QString());
            // Thrown as SoapFault rather than through fail, so doGoogleSearch can tell a reported
            // fault from a malformed answer.
            throw SoapFault(message.toStdString());
        }
        // The first other child not marked SOAP-ENC:root="0" is taken as the response. Later
        // siblings are still checked for a Fault.
        const char *root = response ? nullptr : c.attribute(EncodingNs, "root");
        if (!response && !(root && std::string_view(root) == "0"))
            response = c;
    });
    if (!response)
        fail(QStringLiteral("The search service's answer has no result"));
    if (response.name() != "doGoogleSearchResponse")
        fail(QStringLiteral("The search service answered with %1 instead of doGoogleSearchResponse")
                 .arg(response.qname()));
    // The return value is the first child element, whatever its name.
    const XmlNode ret = response.firstChild();
    if (!ret)
        fail(QStringLiteral("The search service's answer has no return value"));
    // Indexing starts at the envelope, not the body, so href targets and namespace declarations
    // anywhere in the answer are found.
    Decoder decoder(root);
    return decoder.searchResult(ret);
}

GoogleSearchPort::GoogleSearchPort(QString endpointUrl, HttpOptions options)
    : m_endpointUrl(std::move(endpointUrl)), m_http(options)
{
}

GoogleSearchResult GoogleSearchPort::doGoogleSearch(const SearchArguments &args) const
{
    HttpResponse response;
    try {
        // SOAPAction is sent wrapped in double quotes.
        response = m_http.post(m_endpointUrl, buildSearchRequest(args),
                               {{"Content-Type", "text/xml; charset=utf-8"},
                                {"SOAPAction", QByteArray("\"") + SoapAction + "\""}});
    } catch (const HttpError &e) {
        // Transport errors reach callers as SearchError, like every other failure here.
        throw SearchError(e.what());
    }
    if (response.status == 200)
        return decodeSearchResponse(response.body);
    // A fault comes with an error status; its own text says more than the status does.
    try {
        // A non-200 body is decoded only to find a fault. A SearchError from a body that is not a
        // SOAP answer is swallowed, so the HTTP status is reported instead.
        decodeSearchResponse(response.body);
    } catch (const SoapFault &) {
        throw;
    } catch (const SearchError &) {
    }
    fail(QStringLiteral("The search service answered with HTTP status %1").arg(response.status));
}

std::unique_ptr<GoogleSearchPort> GetSearchPort(const QString &endpointUrl, HttpOptions options)
{
    const QUrl url(endpointUrl, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        fail(QStringLiteral("The search service address '%1' is not a valid http or https address")
                 .arg(endpointUrl));
    return std::make_unique<GoogleSearchPort>(endpointUrl, options);
}

} // namespace GoogleSearch

#pragma once

#include "search/GoogleSearchTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <stdexcept>

namespace SearchService {

class SearchIndex;

// A refused or failed call; becomes a SOAP 1.1 Fault.
class SoapFault : public std::runtime_error
{
public:
    SoapFault(QString code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(std::move(code))
    {
    }
    const QString &code() const { return m_code; } // "SOAP-ENV:Client" or "SOAP-ENV:Server"

private:
    QString m_code;
};

// One RPC call as it came in: the operation's element and its parameters by name
// (a parameter sent with xsi:nil="true" is present with a null value).
struct SoapCall
{
    QString operationNamespace;
    QString operation;
    QHash<QString, std::optional<QString>> params;
};

// Reads an RPC request envelope. Throws SoapFault for anything else: not XML, a DTD or
// entity declaration (never expanded), no Envelope or Body, no operation element.
SoapCall parseSoapCall(const QByteArray &xml);

// The answer body of doGoogleSearch: RPC/section-5 encoding, each value typed with xsi:type,
// arrays as SOAP-ENC:Array with their arrayType.
QByteArray encodeSearchResponse(const GoogleSearch::GoogleSearchResult &result);
QByteArray encodeStringResponse(const QString &operation, const QString &value);
QByteArray encodeBase64Response(const QString &operation, const QByteArray &value);
QByteArray encodeFault(const QString &code, const QString &message);

struct SoapReply
{
    int httpStatus = 200;
    QByteArray body;
};

// The endpoint: dispatches doGoogleSearch, doSpellingSuggestion and doGetCachedPage.
class SoapService
{
public:
    // baseUrl: scheme, host and port that result URLs start with (no trailing '/').
    SoapService(SearchIndex &index, QString baseUrl, bool checkKeys)
        : m_index(index), m_baseUrl(std::move(baseUrl)), m_checkKeys(checkKeys)
    {
    }

    SoapReply handle(const QByteArray &requestBody) const;

    // The search itself, after the arguments have been read and checked.
    GoogleSearch::GoogleSearchResult search(const GoogleSearch::SearchArguments &args) const;

private:
    void checkKey(const QString &key) const;
    QByteArray doGoogleSearch(const SoapCall &call) const;
    QByteArray doSpellingSuggestion(const SoapCall &call) const;
    QByteArray doGetCachedPage(const SoapCall &call) const;

    SearchIndex &m_index;
    QString m_baseUrl;
    bool m_checkKeys;
};

} // namespace SearchService

#pragma once

#include "platform/HttpClient.h"
#include "search/GoogleSearchTypes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

namespace GoogleSearch {

// Every way a call can fail (fault, HTTP status, transport, undecodable answer) ends up here,
// with a text fit for the general error box.
class SearchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The service's own refusal, carrying its faultstring.
class SoapFault : public SearchError
{
public:
    using SearchError::SearchError;
};

// Request body of doGoogleSearch: RPC/encoded, the ten parameters in order, each with its xsi:type.
QByteArray buildSearchRequest(const SearchArguments &args);

// Decodes a doGoogleSearch answer; throws SearchError for a SOAP Fault (its faultstring)
// and for anything that is not a well-formed answer.
GoogleSearchResult decodeSearchResponse(const QByteArray &xml);

// The port type GoogleSearchPort: one SOAP client bound to one endpoint, for one call.
class GoogleSearchPort
{
public:
    explicit GoogleSearchPort(QString endpointUrl, HttpOptions options = {});
    GoogleSearchResult doGoogleSearch(const SearchArguments &args) const;
    const QString &endpointUrl() const { return m_endpointUrl; }

private:
    QString m_endpointUrl;
    HttpClient m_http;
};

// A fresh port for each batch; throws SearchError when the endpoint cannot be used.
std::unique_ptr<GoogleSearchPort> GetSearchPort(const QString &endpointUrl, HttpOptions options = {});

} // namespace GoogleSearch

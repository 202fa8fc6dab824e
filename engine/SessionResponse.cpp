// The response: its headers captured, its cookies taken into the jar, and redirects followed.
#include "engine/Session.h"

#include "engine/UrlText.h"

#include <cstdlib>

namespace {

// Takes a response from its arrival to the point where its body can be read. ReceiveResponse
// stores cookies and headers first, then either returns with the request still open or closes it,
// sends the next hop and calls itself. FRedirectsLeft bounds that recursion. Header reads ask for
// the size first and then fetch the value.
bool IsFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

bool THTTP::ReceiveResponse() {
    if (!WinHttpReceiveResponse(FRequest)) {
        Trace("RecvReponse Fail!");
        return false;
    }
    ReadSetCookies();
    ReadDateHeader();
    ReadLocationHeader();
    ReadRawHeaders();
    const int status = ResponseStatus();
    if (!FAutoRedirect || FLocation.empty() || !IsFollowedRedirect(status)) return true;
    // With 8 to spend, a first Get that follows five redirects leaves three, so a second Get's
    // fourth redirect is returned as its response.
    if (FRedirectsLeft <= 0) {
        // The budget is spent: this redirect is the final response, and the session says so.
        FRedirectLimitReached = true;
        return true;
    }

    --FRedirectsLeft;
    // Resolved before the next send, while FRequestUrl is still the URL that gave this Location.
    const std::string target = ResolveLocation(FLocation);
    CloseRequest(false);
    FLocation = target;
    // 307 and 308 repeat the method and the body; the others continue as a GET without body.
    const bool repeat = status == 307 || status == 308;
    const std::string verb = repeat ? FRequestVerb : std::string("GET");
    // Clearing the member, not just this hop's view, keeps a POST body from coming back when a 302
    // is followed by a 307.
    if (!repeat) FRequestBody = {};
    const std::string_view body = FRequestBody;
    return SendRequestTo(FLocation, verb, body.size(), RequestOrigin::Redirect) && SendBody(body) &&
           ReceiveResponse();
}

void THTTP::ReadSetCookies() {
    if (!FRequest) return;
    uint32_t index = 0;
    for (;;) {
        // Starts at 0 each round, so the previous cookie's length cannot pass for another header.
        uint32_t size = 0;
        WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_SET_COOKIE, nullptr, &size, &index);
        if (size == 0) break;
        std::string value(size, '\0');
        // A successful fetch moves index to the next Set-Cookie header, which is what lets the
        // loop end.
        if (!WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_SET_COOKIE, value.data(), &size, &index)) break;
        value.resize(size);
        FCookies->AddCookieText(value, requestHost_);
    }
}

void THTTP::ReadHeaderInto(uint32_t infoLevel, std::string& field) {
    // Cleared first, so a missing header leaves "" and not the previous hop's value; a stale
    // FLocation could cause a false redirect.
    field.clear();
    if (!FRequest) return;
    uint32_t size = 0;
    WinHttpQueryHeaders(FRequest, infoLevel, nullptr, &size, nullptr);
    if (size == 0) return;
    std::string value(size, '\0');
    if (!WinHttpQueryHeaders(FRequest, infoLevel, value.data(), &size, nullptr)) return;
    value.resize(size);
    field = std::move(value);
}

void THTTP::ReadDateHeader() {
    ReadHeaderInto(WINHTTP_QUERY_DATE, FServerDate);
}

void THTTP::ReadLocationHeader() {
    ReadHeaderInto(WINHTTP_QUERY_LOCATION, FLocation);
}

void THTTP::ReadRawHeaders() {
    ReadHeaderInto(WINHTTP_QUERY_RAW_HEADERS_CRLF, FResponseHeaders);
}

bool THTTP::ResponseHeadersArrived() {
    uint32_t size = 0;
    WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_STATUS_CODE, nullptr, &size, nullptr);
    return size != 0;
}

int THTTP::ResponseStatus() {
    std::string status;
    ReadHeaderInto(WINHTTP_QUERY_STATUS_CODE, status);
    // An empty status gives 0, which is no redirect, so the response counts as final.
    return std::atoi(status.c_str());
}

std::string THTTP::ResolveLocation(const std::string& location) const {
    return ResolveReference(FRequestUrl.empty() ? FBaseUrl + "/" : FRequestUrl, location);
}

std::string THTTP::GetCookies() const {
    return FCookies->CookieHeader();
}

void THTTP::SetCookies(const std::string& text) {
    FCookies->AddCookieText(text);
}

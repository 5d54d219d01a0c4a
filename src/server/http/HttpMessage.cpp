/*
 * Turns a request target into a decoded path and query fields, and holds the reply a handler
 * fills. ParseTarget cuts at the first '?', then at each '&', and AddQueryField cuts at '='.
 * Decoding comes after each cut, so an encoded separator such as %26 stays part of its value.
 */
#include "server/http/HttpMessage.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX becomes its byte; a '%' not followed by two hex digits stays as it is.
std::string Decoded(const std::string& text, bool plusIsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        // The bound keeps both digits inside the text: in "%4" at the end, i + 2 equals the size
        // and the '%' is copied.
        int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, 'A'. The result is not decoded again: "%2541" ends as
            // "%41".
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += plusIsSpace && text[i] == '+' ? ' ' : text[i];
        }
    }
    return decoded;
}

void AddQueryField(const std::string& field, HttpRequest& request) {
    if (field.empty()) return;
    size_t equals = field.find('=');
    // Without '=', the count is npos and the whole field is the name; "a=b=c" gives "a" and "b=c".
    std::string name = field.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : field.substr(equals + 1);
    request.query.emplace_back(Decoded(name, true), Decoded(value, true));
}

}  // namespace

std::string HttpRequest::Param(const std::string& name) const {
    for (const auto& field : query) {
        if (field.first == name) return field.second;
    }
    return std::string();
}

void HttpResponse::Set(int newStatus, std::string newBody, const std::string& newContentType) {
    status = newStatus;
    body = std::move(newBody);
    contentType = newContentType;
}

void HttpResponse::SetShared(int newStatus, std::shared_ptr<const std::string> newBody,
                             const std::string& newContentType) {
    status = newStatus;
    body.clear();
    sharedBody = std::move(newBody);
    contentType = newContentType;
}

void HttpResponse::SetHeader(const std::string& name, const std::string& value) {
    // A replaced header keeps its place in the list.
    for (auto& header : headers) {
        if (header.first == name) {
            header.second = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::string HttpResponse::Header(const std::string& name) const {
    for (const auto& header : headers) {
        if (header.first == name) return header.second;
    }
    return std::string();
}

bool ParseTarget(const std::string& target, HttpRequest& request) {
    if (target.empty() || target[0] != '/') return false;
    size_t question = target.find('?');
    // A '+' in the path stays a '+'. A refused target has left the request untouched.
    request.path = Decoded(target.substr(0, question), false);
    request.query.clear();
    if (question == std::string::npos) return true;
    std::string query = target.substr(question + 1);
    size_t start = 0;
    // For "a=1&" the last pass starts at 4, the size, and yields an empty field, which is skipped;
    // start then becomes 5 and ends the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        AddQueryField(query.substr(start, end - start), request);
        start = end + 1;
    }
    return true;
}

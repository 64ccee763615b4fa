// SPDX-License-Identifier: GPL-3.0-or-later
// libcurl's multi interface drives each request, so a request in flight notices within 100 ms
// that the writer must end (Ctrl+C) instead of waiting for its timeout.
#include "cli/influx_writer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace velmora4 {
namespace {

constexpr std::size_t kBodyKept = 4096;      // of an answer, for messages
constexpr std::size_t kBodyShown = 300;
constexpr long kPollMs = 100;

void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// What is kept of an answer's body as it streams by: its start, for messages, and what tells how
// many lines a partial write refused. The server quotes every line it could not parse ("unable
// to parse '...': why", each of them counted here) and ends with "dropped=N", the lines it
// parsed and would not store; the body may be far longer than what is kept of it.
struct AnswerBody {
  static constexpr std::string_view kUnparsed = "unable to parse '";
  static constexpr std::size_t kTailKept = 64;
  std::string head;
  std::string tail;  // the last bytes
  std::string carry;  // the end of the last piece, where a quote may have begun
  std::uint64_t unparsed = 0;

  void take(std::string_view piece) {
    if (head.size() < kBodyKept) head.append(piece.substr(0, kBodyKept - head.size()));
    std::string scanned = carry;
    scanned.append(piece);
    for (std::size_t at = scanned.find(kUnparsed); at != std::string::npos; at = scanned.find(kUnparsed, at + 1)) {
      ++unparsed;
    }
    carry = scanned.substr(scanned.size() - std::min(scanned.size(), kUnparsed.size() - 1));
    tail.append(piece);
    if (tail.size() > kTailKept) tail.erase(0, tail.size() - kTailKept);
  }
  // The lines a "partial write" answer refused; none when it is not one, or does not say.
  [[nodiscard]] std::optional<std::uint64_t> refusedByPartialWrite() const {
    if (head.find("partial write:") == std::string::npos) return std::nullopt;
    std::uint64_t dropped = 0;
    if (const std::size_t at = tail.rfind("dropped="); at != std::string::npos) {
      const char* first = tail.data() + at + 8;
      std::from_chars(first, tail.data() + tail.size(), dropped);
    }
    const std::uint64_t refused = unparsed + dropped;
    return refused > 0 ? std::optional(refused) : std::nullopt;
  }
};

std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* target) {
  const std::size_t n = size * count;
  static_cast<AnswerBody*>(target)->take(std::string_view(data, n));
  return n;
}

// An answer's body on one line, shortened: servers explain a refusal there.
std::string shownBody(const std::string& body) {
  std::string shown;
  bool blank = false;
  for (const char c : body) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = !shown.empty();
      continue;
    }
    if (blank) shown += ' ';
    blank = false;
    shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    if (shown.size() >= kBodyShown) {
      shown += "...";
      break;
    }
  }
  return shown;
}

// What a Basic Authorization header carries: "user:password" in base64.
std::string basicValue(const std::string& user, const std::string& password) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string plain = user + ':' + password;
  std::string encoded;
  for (std::size_t i = 0; i < plain.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t n = std::min<std::size_t>(3, plain.size() - i);
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(plain[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) encoded += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return encoded;
}

// The texts a server could quote back from the request: the token, the user, the password and
// their Basic value; the longest first, so that a user inside the password leaves none of it.
// A server that parts "user:password" at a later colon quotes a password with colons in pieces
// ("station:pa55", "w0rd%"): each piece is one too.
std::vector<std::string> secretsOf(const InfluxCredentials& credentials) {
  std::vector<std::string> secrets{credentials.token, credentials.user, credentials.password};
  if (!credentials.user.empty()) secrets.push_back(basicValue(credentials.user, credentials.password));
  for (std::size_t at = 0, colon = 0; colon != std::string::npos; at = colon + 1) {
    colon = credentials.password.find(':', at);
    if (at > 0 || colon != std::string::npos) secrets.push_back(credentials.password.substr(at, colon - at));
  }
  std::erase_if(secrets, [](const std::string& secret) { return secret.empty(); });
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return secrets;
}

std::string seconds(std::chrono::milliseconds ms) {
  const auto rounded = (ms.count() + 50) / 100;  // in tenths
  const auto whole = rounded / 10;
  const auto tenths = rounded % 10;
  return std::to_string(whole) + (tenths ? "." + std::to_string(tenths) : "") + " s";
}

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Query parameters that would carry credentials, compared in lower case once decoded: the
// server's own (u, p) and those that other servers and proxies take.
constexpr std::string_view kCredentialNames[] = {"u",     "p",      "user",   "username",     "password",
                                                 "token", "apikey", "api_key", "access_token", "authorization"};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query's name or value as a server decodes it: %XX escapes and '+' for a blank. None when
// an escape is broken.
std::optional<std::string> formDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] != '%') {
      decoded += text[i];
    } else {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return decoded;
}

char lowered(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The number at text[at..at+digits) in hex, any case; -1 when it is none.
long hexAt(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return -1;
  long value = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const int digit = hexDigit(text[at + k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The code point of the UTF-8 sequence at secret[at], and its length; none for a broken one.
std::optional<std::pair<char32_t, std::size_t>> codePointAt(std::string_view secret, std::size_t at) {
  const auto lead = static_cast<unsigned char>(secret[at]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > secret.size()) return std::nullopt;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(secret[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  return std::pair{c, length};
}

// How a server may write the byte secret[at] at text[from]: itself in any letter case, or '+'
// for a blank as in a URL query.
bool plainAt(std::string_view secret, std::size_t at, std::string_view text, std::size_t from) {
  return lowered(text[from]) == lowered(secret[at]) || (text[from] == '+' && secret[at] == ' ');
}

// Or escaped: %XX as in a URL, or as JSON escapes it (\", \\, \/, \n, \u0041, a non-ASCII
// character as \u00e9 or a surrogate pair). Returns {secret bytes, text bytes} taken; none
// when no escape there spells the secret's next character.
std::optional<std::pair<std::size_t, std::size_t>> escapedAt(std::string_view secret, std::size_t at,
                                                             std::string_view text, std::size_t from) {
  using Taken = std::pair<std::size_t, std::size_t>;
  const auto c = static_cast<unsigned char>(secret[at]);
  if (text[from] == '%') return hexAt(text, from + 1, 2) == c ? std::optional(Taken{1, 3}) : std::nullopt;
  if (text[from] != '\\' || from + 1 >= text.size()) return std::nullopt;
  constexpr std::string_view kShort = "\"\"\\\\//b\bf\fn\nr\rt\t";  // escape letter, then the byte
  for (std::size_t k = 0; k < kShort.size(); k += 2) {
    if (text[from + 1] == kShort[k] && secret[at] == kShort[k + 1]) return Taken{1, 2};
  }
  if (lowered(text[from + 1]) != 'u') return std::nullopt;
  const long unit = hexAt(text, from + 2, 4);
  if (c < 0x80) return unit == c ? std::optional(Taken{1, 6}) : std::nullopt;
  const auto point = codePointAt(secret, at);
  if (!point || unit < 0) return std::nullopt;
  if (point->first < 0x10000) return unit == static_cast<long>(point->first) ? std::optional(Taken{point->second, 6}) : std::nullopt;
  const char32_t high = 0xD800 + ((point->first - 0x10000) >> 10);
  const char32_t low = 0xDC00 + ((point->first - 0x10000) & 0x3FF);
  if (unit == static_cast<long>(high) && from + 7 < text.size() && text[from + 6] == '\\' &&
      lowered(text[from + 7]) == 'u' && hexAt(text, from + 8, 4) == static_cast<long>(low)) {
    return Taken{point->second, 12};
  }
  return std::nullopt;
}

// The length of the longest text from `from` on that spells the whole secret, each character
// plain or escaped (a '\' may be itself or begin an escape, so every way is followed); with
// `toEnd`, also of a text that ends partway through it. Zero when none does.
std::size_t secretLengthAt(std::string_view secret, std::string_view text, std::size_t from, bool toEnd) {
  constexpr std::size_t kLongestEscape = 12;
  // ends[at]: where in the text spellings of secret[0..at) end.
  std::vector<std::vector<std::size_t>> ends(secret.size() + 1);
  ends[0].push_back(from);
  for (std::size_t at = 0; at < secret.size(); ++at) {
    std::sort(ends[at].begin(), ends[at].end());
    ends[at].erase(std::unique(ends[at].begin(), ends[at].end()), ends[at].end());
    for (const std::size_t end : ends[at]) {
      if (end == text.size()) {
        if (toEnd && at > 0) return text.size() - from;
        continue;
      }
      if (plainAt(secret, at, text, end)) ends[at + 1].push_back(end + 1);
      if (const auto taken = escapedAt(secret, at, text, end)) {
        ends[at + taken->first].push_back(end + taken->second);
      } else if (toEnd && at > 0 && (text[end] == '%' || text[end] == '\\') && text.size() - end < kLongestEscape) {
        return text.size() - from;  // an escape cut short at the end may be the next character
      }
    }
  }
  const std::vector<std::size_t>& whole = ends[secret.size()];
  return whole.empty() ? 0 : *std::max_element(whole.begin(), whole.end()) - from;
}

struct QueryParameter {
  std::string name;
  std::string value;
};

// Parameters are parted by '&', and by ';' as well, which some servers take as one too.
std::optional<std::vector<QueryParameter>> queryParameters(std::string_view query) {
  std::vector<QueryParameter> parameters;
  for (std::size_t at = 0; at < query.size();) {
    const std::size_t end = std::min(query.find_first_of("&;", at), query.size());
    const std::string_view parameter = query.substr(at, end - at);
    at = end + 1;
    if (parameter.empty()) continue;
    const std::size_t equals = parameter.find('=');
    const auto name = formDecoded(parameter.substr(0, equals));
    const auto value = formDecoded(equals == std::string_view::npos ? std::string_view() : parameter.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    parameters.push_back({*name, *value});
  }
  return parameters;
}

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

std::optional<InfluxCredentials> influxCredentialsFromEnvironment(std::string& error) {
  InfluxCredentials c{environment(kTokenVariable), environment(kUserVariable), environment(kPasswordVariable)};
  if (!c.token.empty() && (!c.user.empty() || !c.password.empty())) {
    error = std::string("set ") + kTokenVariable + ", or " + kUserVariable + " and " + kPasswordVariable +
            ", not both";
    return std::nullopt;
  }
  if (c.user.empty() != c.password.empty()) {
    error = std::string(kUserVariable) + " and " + kPasswordVariable + " go together";
    return std::nullopt;
  }
  return c;
}

bool influxUploadBuilt() { return true; }

std::optional<std::string> influxWriteUrl(const std::string& text, std::string& error) {
  initialiseCurl();
  // The URL is not repeated in these messages: a refused one may hold a password.
  CurlUrl url(curl_url(), &curl_url_cleanup);
  if (!url) {
    error = "out of memory";
    return std::nullopt;
  }
  if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
    error = std::string("--influx-url is not a URL (") + curl_url_strerror(rc) +
            "); it looks like http://HOST:8086/write?db=NAME";
    return std::nullopt;
  }
  const std::string scheme = urlPart(url.get(), CURLUPART_SCHEME).value_or("");
  if (scheme != "http" && scheme != "https") {
    error = "--influx-url needs an http:// or https:// URL";
    return std::nullopt;
  }
  const std::string fromEnvironment = std::string(": set ") + kTokenVariable + ", or " + kUserVariable + " and " +
                                      kPasswordVariable + ", in the environment";
  if (urlPart(url.get(), CURLUPART_USER) || urlPart(url.get(), CURLUPART_PASSWORD) ||
      urlPart(url.get(), CURLUPART_OPTIONS)) {
    error = "--influx-url must not hold a user or password" + fromEnvironment;
    return std::nullopt;
  }
  const std::optional<std::vector<QueryParameter>> parameters =
      queryParameters(urlPart(url.get(), CURLUPART_QUERY).value_or(""));
  if (!parameters) {
    error = "--influx-url has a broken %-escape in its query";
    return std::nullopt;
  }
  bool hasPrecision = false;
  for (const QueryParameter& parameter : *parameters) {
    // Read as the server reads it, so no spelling (%75, U) slips a credential through.
    std::string name = parameter.name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(std::begin(kCredentialNames), std::end(kCredentialNames), name) != std::end(kCredentialNames)) {
      error = "--influx-url must not hold credentials (" + name + "=)" + fromEnvironment;
      return std::nullopt;
    }
    if (parameter.name == "precision") {
      if (parameter.value != "ms") {
        error = "--influx-url asks for another precision than precision=ms; the lines carry milliseconds";
        return std::nullopt;
      }
      hasPrecision = true;
    }
  }
  // A fragment is never sent; it is not kept to be shown either.
  if (curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK ||
      (!hasPrecision && curl_url_set(url.get(), CURLUPART_QUERY, "precision=ms", CURLU_APPENDQUERY) != CURLUE_OK)) {
    error = "out of memory";
    return std::nullopt;
  }
  return urlPart(url.get(), CURLUPART_URL);
}

std::string maskedUrl(std::string_view url) {
  // A user and password (a redirect may name them) are masked as one.
  const std::size_t scheme = url.find("://");
  const std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t userEnd = url.substr(0, url.find_first_of("/?#", authority)).rfind('@');
  std::string shown(url.substr(0, authority));
  if (userEnd != std::string_view::npos && userEnd >= authority) {
    shown += "***";
    url.remove_prefix(userEnd);
  } else {
    url.remove_prefix(authority);
  }
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos) return shown + std::string(url.substr(0, url.find('#')));
  shown += url.substr(0, query + 1);
  const std::string_view rest = url.substr(query + 1, url.find('#', query) - query - 1);
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = std::min(rest.find_first_of("&;", at), rest.size());
    const std::string_view parameter = rest.substr(at, end - at);
    const std::size_t equals = parameter.find('=');
    shown += parameter.substr(0, equals);
    if (equals != std::string_view::npos) shown += "=***";
    if (end < rest.size()) shown += rest[end];
    at = end + 1;
  }
  return shown;
}

InfluxWriter::InfluxWriter(std::string url, InfluxCredentials credentials, InfluxSettings settings)
    : url_(std::move(url)),
      shownUrl_(maskedUrl(url_)),
      credentials_(std::move(credentials)),
      secrets_(secretsOf(credentials_)),
      settings_(settings) {
  initialiseCurl();
  thread_ = std::thread([this] { run(); });
}

InfluxWriter::~InfluxWriter() {
  if (thread_.joinable()) finish(std::chrono::milliseconds(0));
}

bool InfluxWriter::full(std::size_t adding) const {
  // A line larger than the whole bound still goes into an empty queue.
  return queue_.size() >= settings_.queueLines ||
         (!queue_.empty() && queuedBytes_ + adding > settings_.queueBytes);
}

void InfluxWriter::dropFront() {
  queuedBytes_ -= queue_.front().size() + kQueuedLineOverhead;
  queue_.pop_front();
  ++frontSeq_;
}

void InfluxWriter::push(std::string_view line) {
  const std::size_t adding = line.size() + kQueuedLineOverhead;
  std::unique_lock lock(mutex_);
  if (!settings_.live) {
    space_.wait(lock, [&] { return !full(adding) || stopped_.load(); });
  }
  if (stopped_.load() || closing_) {
    ++totals_.unsent;
    return;
  }
  while (full(adding)) {
    const bool byBytes = queue_.size() < settings_.queueLines;
    dropFront();
    ++totals_.dropped;
    if (!dropping_) {
      say(byBytes ? "the queue is full (" + std::to_string(settings_.queueBytes >> 20) + " MiB of lines, " +
                        std::to_string(queue_.size() + 1) + " lines)"
                  : "the queue of " + std::to_string(settings_.queueLines) + " lines is full");
      messages_.back() += ": the oldest lines are dropped until the server takes lines again";
      dropping_ = true;
    }
  }
  queue_.emplace_back(line);
  queuedBytes_ += adding;
  wake_.notify_one();
}

std::vector<std::string> InfluxWriter::takeMessages() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> taken;
  taken.swap(messages_);
  return taken;
}

void InfluxWriter::say(std::string message) { messages_.push_back(std::move(message)); }

std::string InfluxWriter::withoutSecrets(std::string text, bool cut) const {
  // However the server spells a secret (see spelledAt()); the longest secret first, so none
  // inside another leaves a piece of it shown.
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    for (auto secret = secrets_.begin(); secret != secrets_.end() && length == 0; ++secret) {
      length = secretLengthAt(*secret, text, at, cut);
    }
    if (length == 0) {
      shown += text[at++];
      continue;
    }
    shown += "***";
    at += length;
  }
  return shown;
}

InfluxTotals InfluxWriter::finish(std::optional<std::chrono::milliseconds> deadline) {
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    wake_.notify_all();
    if (deadline) {
      if (!space_.wait_for(lock, *deadline, [&] { return stopped_.load(); })) abandon_ = true;
      wake_.notify_all();
    }
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return totals_;
}

InfluxWriter::Attempt InfluxWriter::post(CURL* h, CURLM* multi, curl_slist* headers, const std::string& body) {
  AnswerBody answer;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_reset(h);  // keeps the open connection for the next batch
  curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.requestTimeout.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &keepBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  if (!credentials_.user.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(h, CURLOPT_USERNAME, credentials_.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, credentials_.password.c_str());
  }

  curl_multi_add_handle(multi, h);
  int running = 1;
  CURLcode result = CURLE_OK;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) break;
    if (abandon_.load()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  if (running == 0) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
  }
  curl_multi_remove_handle(multi, h);

  if (result == CURLE_ABORTED_BY_CALLBACK) return {Answer::Retry, "ended before the server answered"};
  const std::string failure = withoutSecrets(*error ? error : curl_easy_strerror(result), false);
  // A certificate that is refused now is refused on every attempt: no outage to wait out.
  if (result == CURLE_PEER_FAILED_VERIFICATION) return {Answer::Refused, "its certificate was refused (" + failure + ")"};
  if (result != CURLE_OK) return {Answer::Retry, failure};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  std::string reason = "HTTP " + std::to_string(status);
  // Not followed (a POST and its credentials go only where they were sent), but told.
  if (char* location = nullptr; status >= 300 && status < 400 &&
                                curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    reason += ", pointing to " + withoutSecrets(maskedUrl(location), false);
  }
  // A server may quote the credentials it refused; they are masked before the body is cut.
  if (const std::string shown = shownBody(withoutSecrets(answer.head, answer.head.size() >= kBodyKept)); !shown.empty()) {
    reason += ": " + shown;
  }
  if (status >= 200 && status < 300) return {Answer::Delivered, reason};
  // A partial write stored the rest of the batch; none of it is sent again. (Where lines are
  // both unparsable and dropped, influxd tells only the dropped ones.)
  if (status == 400) return {Answer::Rejected, reason, answer.refusedByPartialWrite()};
  if (status == 408 || status == 429 || status >= 500) return {Answer::Retry, reason};
  return {Answer::Refused, reason};
}

void InfluxWriter::run() {
  // An exception must not leave the thread (that ends the process): memory that runs out ends
  // the upload as a failure, its lines counted as not sent.
  try {
    send();
  } catch (const std::bad_alloc&) {
    std::lock_guard lock(mutex_);
    try {
      say("cannot write to " + shownUrl_ + ": out of memory");
    } catch (const std::bad_alloc&) {  // told by the totals all the same
    }
    totals_.failed = true;
    totals_.unsent += queue_.size();
    queue_.clear();
    queuedBytes_ = 0;
    stopped_ = true;
    space_.notify_all();
  }
}

void InfluxWriter::send() {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  const auto addHeader = [&](const std::string& header) {
    if (curl_slist* grown = curl_slist_append(headers.get(), header.c_str())) {
      headers.release();
      headers.reset(grown);
    }
  };
  addHeader("Content-Type: text/plain; charset=utf-8");
  addHeader("Expect:");  // no wait for "100 Continue" before a large batch
  if (!credentials_.token.empty()) addHeader("Authorization: Token " + credentials_.token);

  std::unique_lock lock(mutex_);
  if (!easy || !multi || !headers) {
    say("cannot write to " + shownUrl_ + ": the HTTP library could not start");
    totals_.failed = true;
    abandon_ = true;
  }
  std::chrono::milliseconds pause = settings_.firstPause;
  Clock::time_point failingSince{};
  bool failing = false;
  std::string body;
  while (!abandon_.load()) {
    wake_.wait(lock, [&] { return abandon_.load() || closing_ || !queue_.empty(); });
    if (abandon_.load() || queue_.empty()) break;
    if (settings_.live && !closing_ && queue_.size() < settings_.batchLines) {
      wake_.wait_for(lock, settings_.linger,
                     [&] { return abandon_.load() || closing_ || queue_.size() >= settings_.batchLines; });
      if (abandon_.load()) break;
    }
    const std::size_t n = std::min(queue_.size(), settings_.batchLines);
    const std::uint64_t first = frontSeq_;
    body.clear();
    for (std::size_t i = 0; i < n; ++i) body += queue_[i];
    const Clock::time_point started = Clock::now();
    lock.unlock();
    const Attempt attempt = post(easy.get(), multi.get(), headers.get(), body);
    lock.lock();

    if (attempt.answer == Answer::Delivered || attempt.answer == Answer::Rejected) {
      // Lines the queue dropped while the batch was on its way arrived all the same.
      const std::uint64_t end = first + n;
      const std::uint64_t arrivedAnyway = std::min(frontSeq_, end) - first;
      totals_.dropped -= arrivedAnyway;
      const std::uint64_t stillQueued = end > frontSeq_ ? end - frontSeq_ : 0;
      for (std::uint64_t i = 0; i < stillQueued; ++i) dropFront();
      space_.notify_all();
      if (attempt.answer == Answer::Delivered) {
        totals_.delivered += n;
        if (outage_) say("writing to " + shownUrl_ + " again");
      } else {
        const std::uint64_t refused = std::min<std::uint64_t>(attempt.refusedLines.value_or(n), n);
        totals_.delivered += n - refused;
        totals_.rejected += refused;
        if (totals_.rejected == refused) {  // the first refusal is told
          say("the server refused " + (refused < n ? std::to_string(refused) + " of " : std::string()) +
              std::to_string(n) + " line" + (n == 1 ? "" : "s") + " at " + shownUrl_ + ": " + attempt.reason);
        }
      }
      outage_ = dropping_ = false;
      pause = settings_.firstPause;
      failing = false;
      continue;
    }
    if (attempt.answer == Answer::Refused) {
      say("cannot write to " + shownUrl_ + ": " + attempt.reason);
      totals_.failed = true;
      break;
    }
    if (abandon_.load()) break;
    const Clock::time_point now = Clock::now();
    if (!failing) failingSince = started;  // a request that timed out counts whole
    failing = true;
    // Not another attempt that would start past the limit.
    if (!settings_.live && now + pause - failingSince > settings_.giveUpAfter) {
      say("cannot write to " + shownUrl_ + ": " + attempt.reason + "; gave up after trying for " +
          seconds(std::chrono::duration_cast<std::chrono::milliseconds>(now - failingSince)));
      totals_.failed = true;
      break;
    }
    if (!outage_) {
      say("cannot write to " + shownUrl_ + ": " + attempt.reason + "; retrying" +
          (settings_.live ? ", the lines wait in the queue (up to " + std::to_string(settings_.queueLines) + ")"
                          : std::string()));
      outage_ = true;
    }
    wake_.wait_for(lock, pause, [&] { return abandon_.load(); });
    pause = std::min(pause * 2, settings_.longestPause);
  }
  totals_.unsent += queue_.size();
  queue_.clear();
  queuedBytes_ = 0;
  stopped_ = true;
  space_.notify_all();
}

}  // namespace velmora4

// Large JSON texts for the measurements of what such texts cost the plug-in. Each is made in one block of
// about its final size, so that making it leaves no larger peak behind.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// `{"count":0,"records":[...]}`, at least `bytes` long: small records like a social feed's, each numbers,
// names, flags, a nested object and a short list.
inline std::string FeedRecords(std::size_t bytes) {
  std::string json;
  json.reserve(bytes + 512);
  json = "{\"count\":0,\"records\":[";
  for (std::size_t k = 0; json.size() < bytes; ++k) {
    if (k != 0) json += ',';
    const std::string n = std::to_string(k);
    json += "{\"id\":" + n + ",\"id_str\":\"" + n + "\",\"name\":\"user " + n + "\",\"text\":\"record number " + n +
            " of the feed\",\"score\":" + n + ".25,\"ok\":true,\"user\":{\"followers\":" + n +
            ",\"lang\":\"en\"},\"tags\":[\"a\",\"b\"]}";
  }
  json += "]}";
  return json;
}

// twitter.json (given as its bytes) with its list `statuses` of 100 tweets repeated until the text is at least
// `bytes` long: tweets as a search gives them, with their users, entities and texts.
inline std::string RepeatedStatuses(std::string_view twitter, std::size_t bytes) {
  const std::size_t open = twitter.find('[', twitter.find("\"statuses\""));
  const std::size_t close = twitter.find("\n  ],\n  \"search_metadata\"");
  if (open == std::string_view::npos || close == std::string_view::npos) {
    throw std::runtime_error("twitter.json has no list statuses where it should");
  }
  const std::string_view statuses = twitter.substr(open + 1, close - open - 1);
  std::string json;
  json.reserve(bytes + twitter.size());
  json.append(twitter.substr(0, open + 1));
  json.append(statuses);
  while (json.size() + twitter.size() - close < bytes) {
    json += ',';
    json.append(statuses);
  }
  json.append(twitter.substr(close));
  return json;
}

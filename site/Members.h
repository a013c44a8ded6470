// The demo site's members, read from a data file of the site (never from the client).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "site/Text.h"

namespace site {

struct Member {
  std::string account;  // what the member types to log in, often an e-mail address
  std::string id;       // the member's number; it logs in as well as the account
  std::string nickname;
  std::string passwordHash;  // MD5 text of the password's GBK bytes, as the client sends it
  long long moneyCents = 0;
  long long level = 0;  // shown in the client's summary ("dengji")
  long long grade = 0;  // the poller's grade ("fbq", "level"); above 8 the member is an agent
};

// One member from "account=... | password=... | id=... | nickname=... | money=... | level=... |
// grade=..."; account, password and id are required, the id is digits only.
Member parseMember(std::string_view line);

// Every member of the file; accounts and ids are unique among them.
std::vector<Member> loadMembers(const std::filesystem::path& file);

}  // namespace site

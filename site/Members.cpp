/*
 * Turns the member data file into Member records. parseMember maps each "name=value" field of one
 * line onto a Member, keeping only the MD5 text of the password. loadMembers feeds every data line
 * through parseMember and keeps one set of taken names shared by all members, so an account or id
 * seen twice fails the whole load. Every problem is raised as SiteDataError.
 */
#include "site/Members.h"

#include <set>

namespace site {

namespace {

long long numberField(const std::string& name, const std::string& value) {
  long long number = 0;
  // Wraps parseCount so that the error names the field at fault, e.g. "level must be a whole
  // number".
  if (!parseCount(value, number)) throw SiteDataError(name + " must be a whole number");
  return number;
}

}  // namespace

Member parseMember(std::string_view line) {
  Member member;
  bool hasPassword = false;
  for (const auto& [name, value] : parseFieldList(line)) {
    if (name == "account") {
      member.account = value;
    } else if (name == "password") {
      // The hash is taken even for an empty value; the flag on the next line is what rejects
      // "password=" later.
      member.passwordHash = md5OfGbk(value);
      hasPassword = !value.empty();
    } else if (name == "id") {
      member.id = value;
    } else if (name == "nickname") {
      member.nickname = value;
    } else if (name == "money") {
      if (!parseCents(value, member.moneyCents)) {
        throw SiteDataError("money must be an amount such as 12.50");
      }
    } else if (name == "level") {
      member.level = numberField(name, value);
    } else if (name == "grade") {
      member.grade = numberField(name, value);
    } else {
      throw SiteDataError("unknown member field \"" + name + "\"");
    }
  }
  // Only whether parseCount accepts the id matters here; the parsed number is thrown away.
  long long digits = 0;
  if (member.account.empty() || !hasPassword) {
    throw SiteDataError("a member needs an account and a password");
  }
  if (!parseCount(member.id, digits)) throw SiteDataError("a member id is digits only");
  return member;
}

std::vector<Member> loadMembers(const std::filesystem::path& file) {
  std::vector<Member> members;
  std::set<std::string> names;
  forEachDataLine(file, [&](std::string_view line) {
    Member member = parseMember(line);
    // An account that equals another member's id would make a login ambiguous.
    bool fresh = names.insert(member.account).second;
    // An id equal to its own account is recorded once, so account "7" with id "7" passes. A later
    // member with id "7", or with account "7", then finds the name taken.
    if (member.id != member.account) fresh = names.insert(member.id).second && fresh;
    if (!fresh) {
      throw SiteDataError("account or id \"" + member.account + "\"/\"" + member.id +
                          "\" is already taken");
    }
    members.push_back(std::move(member));
  });
  // A file with no data lines fails here rather than giving a site nobody can log in to.
  if (members.empty()) throw SiteDataError(file.string() + ": no members");
  return members;
}

}  // namespace site

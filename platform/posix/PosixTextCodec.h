// GBK text over iconv, with the semantics of code page 936 ("CP936": GBK plus the euro sign at
// 0x80).
#pragma once

#include <mutex>

#include "platform/Services.h"

namespace platform::posix {

class PosixTextCodec final : public TextCodec {
 public:
  PosixTextCodec();
  ~PosixTextCodec() override;
  PosixTextCodec(const PosixTextCodec&) = delete;
  PosixTextCodec& operator=(const PosixTextCodec&) = delete;

  std::string gbkToUtf8(std::string_view gbk) override;
  std::string utf8ToGbk(std::string_view utf8) override;

 private:
  std::mutex mutex_;  // the converters keep state between calls
  void* toUtf8_;
  void* toGbk_;
};

}  // namespace platform::posix

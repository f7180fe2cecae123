// A module whose reply would fill the exporter's memory: its probe fails once the reply goes
// past a limit, and the exporter stays small.
#include "current_environment.h"
#include "exporter_process.h"
#include "http_client.h"
#include "oversized_replies.h"
#include "process_memory.h"
#include "running_exporter.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(ExporterLimits, AnEndlessHeaderLineAndAHugeBodyFailTheirProbesAndTakeNoMemory) {
  const testsupport::ServerOptions options{.deadline = testsupport::kLongWait};
  const testsupport::ScriptedServer endlessHeader(testsupport::endlessHeaderLineScript(), options);
  const testsupport::ScriptedServer hugeBody(testsupport::hugeBodyScript(), options);
  const testsupport::ScratchDir dir;
  const auto config = exporter_test::writeConfig(
      dir, "modules:\n" + exporter_test::moduleEntry("header", endlessHeader.port()) +
               exporter_test::moduleEntry("body", hugeBody.port()));
  auto environment = testsupport::currentEnvironment();
  environment.push_back("QX40_TEST_PASSWORD=pw");
  exporter_test::ExporterProcess exporter(dir, config, environment);

  for (const std::string target : {"header", "body"}) {
    SCOPED_TRACE(target);
    const auto reply = testsupport::httpRequest(exporter.port(), "GET", "/probe?target=" + target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("qx40_probe_success 0\n"), std::string::npos) << reply.body;
  }
  const std::string log = exporter.standardError();
  EXPECT_NE(log.find("module header: probe failed, the reply went past the head limit of 65536 "
                     "bytes\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("module body: probe failed, the reply went past body_size_limit (1048576 "
                     "bytes)\n"),
            std::string::npos)
      << log;
  EXPECT_LT(testsupport::peakResidentKiB(exporter.pid()), testsupport::kOversizedReplyPeakKiB);
}

} // namespace

// The periods' overrides of QV_TEST_PERIODS: what they set, and the clear errors they give.
#include "web/server_periods.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace qv {
namespace {

using std::chrono::milliseconds;

TEST(ServerPeriods, OverridesSetTheirPeriodsOnly) {
  TServerPeriods defaults;
  TServerPeriods p = TServerPeriods::ParseOverrides("keep-alive=1500,idle-sweep=250");
  EXPECT_EQ(p.KeepAlive, milliseconds(1500));
  EXPECT_EQ(p.IdleSweep, milliseconds(250));
  EXPECT_EQ(p.HeadDeadline, defaults.HeadDeadline);
  EXPECT_EQ(p.JsonWait, defaults.JsonWait);
  EXPECT_EQ(p.NonceLifetime, defaults.NonceLifetime);
  EXPECT_EQ(p.KeepAliveSeconds(), 1);  // announced in whole seconds, rounded down

  p = TServerPeriods::ParseOverrides(
      "head-deadline=700,json-wait=20,nonce-lifetime=3000,viewer-lifetime=400");
  EXPECT_EQ(p.ViewerLifetime, milliseconds(400));
  EXPECT_EQ(p.HeadDeadline, milliseconds(700));
  EXPECT_EQ(p.JsonWait, milliseconds(20));
  EXPECT_EQ(p.NonceLifetime, milliseconds(3000));
  EXPECT_EQ(p.KeepAlive, defaults.KeepAlive);

  // Only the status line's period may be 0: a line for every refused logon.
  p = TServerPeriods::ParseOverrides("status-line=0");
  EXPECT_EQ(p.StatusLine, milliseconds(0));
  EXPECT_EQ(p.ClipboardWait, defaults.ClipboardWait);

  // The lockout's count and periods, and the TLS handshake's deadline.
  p = TServerPeriods::ParseOverrides(
      "lockout-threshold=1000000,lockout-window=100,lockout-first=20,lockout-max=80,"
      "handshake-deadline=1500");
  EXPECT_EQ(p.LockoutThreshold, 1000000);
  EXPECT_EQ(p.LockoutWindow, milliseconds(100));
  EXPECT_EQ(p.LockoutFirst, milliseconds(20));
  EXPECT_EQ(p.LockoutMax, milliseconds(80));
  EXPECT_EQ(p.HandshakeDeadline, milliseconds(1500));
  EXPECT_EQ(p.StatusLine, defaults.StatusLine);
  p = TServerPeriods::ParseOverrides("stream-write=300,stream-heal=40");
  EXPECT_EQ(p.StreamWrite, milliseconds(300));
  EXPECT_EQ(p.StreamHeal, milliseconds(40));
  EXPECT_EQ(p.ViewerLifetime, defaults.ViewerLifetime);

  p = TServerPeriods::ParseOverrides("clipboard-wait=250");
  EXPECT_EQ(p.ClipboardWait, milliseconds(250));
  EXPECT_EQ(p.JsonWait, defaults.JsonWait);
}

TEST(ServerPeriods, TheProgramsDefaults) {
  TServerPeriods p = TServerPeriods::ParseOverrides("");
  EXPECT_EQ(p.KeepAlive, milliseconds(10000));
  EXPECT_EQ(p.KeepAliveSeconds(), 10);
  EXPECT_EQ(p.HeadDeadline, milliseconds(10000));
  EXPECT_EQ(p.IdleSweep, milliseconds(5000));
  EXPECT_EQ(p.JsonWait, milliseconds(100));
  EXPECT_EQ(p.NonceLifetime, milliseconds(60000));
  EXPECT_EQ(p.ClipboardWait, milliseconds(5000));
  EXPECT_EQ(p.ViewerLifetime, milliseconds(60000));
  EXPECT_EQ(p.HandshakeDeadline, milliseconds(10000));
  EXPECT_EQ(p.LockoutThreshold, 5);
  EXPECT_EQ(p.LockoutWindow, milliseconds(60000));
  EXPECT_EQ(p.LockoutFirst, milliseconds(1000));
  EXPECT_EQ(p.LockoutMax, milliseconds(300000));
  EXPECT_EQ(p.StatusLine, milliseconds(1000));
  EXPECT_EQ(p.StreamWrite, milliseconds(10000));
  EXPECT_EQ(p.StreamHeal, milliseconds(300));
}

TEST(ServerPeriods, BadOverridesAreClearErrors) {
  struct TCase {
    const char* Text;
    const char* MessagePart;
  };
  const TCase cases[] = {
      {"keepalive=100", "unknown period 'keepalive'"},
      {"keep-alive", "'keep-alive' is not name=milliseconds"},
      {"keep-alive=", "not ''"},
      {"keep-alive=0", "not '0'"},
      {"lockout-max=0", "not '0'"},
      {"lockout-threshold=0", "not '0'"},
      {"handshake-deadline=x", "not 'x'"},
      {"keep-alive=-5", "not '-5'"},
      {"keep-alive=1.5", "not '1.5'"},
      {"keep-alive=10s", "not '10s'"},
      {"keep-alive=86400001", "not '86400001'"},
      {"keep-alive=99999999999999999999", "not '99999999999999999999'"},
      {"keep-alive=100,", "'' is not name=milliseconds"},
      {"keep-alive=100,,json-wait=5", "'' is not name=milliseconds"},
      {"=100", "unknown period ''"},
      {" keep-alive=100", "unknown period ' keep-alive'"},
  };
  for (const TCase& c : cases) {
    try {
      TServerPeriods::ParseOverrides(c.Text);
      ADD_FAILURE() << c.Text << ": no error";
    } catch (const EPeriodsError& e) {
      EXPECT_EQ(e.ClassName(), "EPeriodsError") << c.Text;
      EXPECT_NE(e.Message().find("QV_TEST_PERIODS"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.MessagePart), std::string::npos)
          << c.Text << ": " << e.Message();
    }
  }
}

TEST(ServerPeriods, ReadFromTheEnvironment) {
  setenv("QV_TEST_PERIODS", "json-wait=7", 1);
  EXPECT_EQ(TServerPeriods::FromEnvironment().JsonWait, milliseconds(7));
  setenv("QV_TEST_PERIODS", "json-wait=x", 1);
  EXPECT_THROW(TServerPeriods::FromEnvironment(), EPeriodsError);
  unsetenv("QV_TEST_PERIODS");
  EXPECT_EQ(TServerPeriods::FromEnvironment().JsonWait, TServerPeriods().JsonWait);
}

}  // namespace
}  // namespace qv

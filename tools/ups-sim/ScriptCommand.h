#pragma once

#include <QString>
#include <QStringView>

namespace lumora::sim {

class UpsModel;

// What one script line did.
struct ScriptStep {
    bool ok = true;
    QString error;   // why the line was refused; the state is then unchanged
    int waitMs = 0;  // "wait MS": the script pauses this long before its next line
    bool quit = false;
};

// Applies one script line to the UPS. Empty lines and lines starting with "#" do nothing.
//   utility fail|ok          battery low|ok          boost on|off   bypass on|off
//   fault on|off             standby on|off          selftest on|off
//   shutdown on|off          beeper on|off           sensor on|off  kind 1|2
//   answer on|off            garbage N               truncate N     delay MS   wait MS
//   statusline|identityline|ratingline BYTES|off
//       the reply to the status, identification or rating query, exactly these bytes with the
//       escapes \r \n \s \\ \xHH: on the serial line as they stand, over USB what the library
//       delivers of them (up to the first \r, zero bytes dropped; no reply without a \r)
//   set input|fault|output|load|frequency|battery|temperature NUMBER
//   set rated-voltage|rated-current|rated-battery|rated-frequency NUMBER
//   set maker|model|version TEXT
//   quit
ScriptStep runScriptLine(UpsModel& ups, QStringView line);

}  // namespace lumora::sim

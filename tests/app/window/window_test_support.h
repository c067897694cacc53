#pragma once

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {

// A program folder as the window expects it: a flash driver and a firmware file of the simulated
// units' own version (dummy content), so that start-up asks nothing and upgrades no unit.
inline void WriteProgramFiles(const TempDir& dir) {
  DriverFileContent driver;
  driver.code = DummyDriverCode(1024);
  driver.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
  std::filesystem::create_directories(dir.path() / "KorvatDRVs");
  WriteBytes(dir.File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(driver));
  FirmwareFileContent firmware;
  firmware.version = "V1.0";
  firmware.payload = DummyFirmwarePayload(0x1400);
  WriteBytes(dir.File("ZentroInfin.FWR"), FirmwareFile(firmware));
}

// A box nobody answers would stop a test: every modal box is noted (its text, or a dialog's
// title) and closed, as by its frame, except those `leaveOpen` names.
class BoxWatcher {
 public:
  explicit BoxWatcher(std::function<bool(QWidget*)> leaveOpen = nullptr)
      : leaveOpen_(std::move(leaveOpen)) {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* box = QApplication::activeModalWidget();
      if (box == nullptr || (leaveOpen_ && leaveOpen_(box))) return;
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      boxes << (label != nullptr ? label->text() : box->windowTitle());
      box->close();
    });
    timer_.start();
  }

  QStringList boxes;

 private:
  std::function<bool(QWidget*)> leaveOpen_;
  QTimer timer_;
};

}  // namespace tarvek::testing

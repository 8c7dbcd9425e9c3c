#include "platform/DeviceKey.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

void Write(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    km7test::WriteAllText(path, text);
}

// A sysfs tree as the kernel lays it out: the tty class links to the tty's folder below the USB
// interface, whose parent is the USB device with its id files; a platform UART has no USB device.
void MakeSysfs(const std::filesystem::path& sys)
{
    const auto usb = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    Write(usb / "idVendor", "0403\n");
    Write(usb / "idProduct", "6001\n");
    Write(usb / "serial", "A10KZ3\n");
    Write(usb / "product", "FT232R USB UART\n");
    const auto port = usb / "1-2:1.0/ttyUSB0";
    std::filesystem::create_directories(port / "tty/ttyUSB0");
    std::filesystem::create_directory_symlink("../../../ttyUSB0", port / "tty/ttyUSB0/device");

    const auto uart = sys / "devices/platform/serial8250";
    std::filesystem::create_directories(uart / "tty/ttyS0");
    std::filesystem::create_directory_symlink("../../../serial8250", uart / "tty/ttyS0/device");
    std::filesystem::create_directories(sys / "devices/virtual/tty/tty0");

    std::filesystem::create_directories(sys / "class/tty");
    std::filesystem::create_directory_symlink(
        "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", sys / "class/tty/ttyUSB0");
    std::filesystem::create_directory_symlink("../../devices/platform/serial8250/tty/ttyS0", sys / "class/tty/ttyS0");
    std::filesystem::create_directory_symlink("../../devices/virtual/tty/tty0", sys / "class/tty/tty0");
}

TEST(DeviceKeyTest, UsbSerialPortsAreFoundWithTheirDeviceKey)
{
    km7test::TempDir sys;
    MakeSysfs(sys.Path());

    const auto ports = platform::ListUsbSerialPorts(sys.Path(), "/dev");
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].portName, "ttyUSB0");
    EXPECT_EQ(ports[0].devicePath, "/dev/ttyUSB0");
    EXPECT_EQ(ports[0].vendorId, "0403");
    EXPECT_EQ(ports[0].productId, "6001");
    EXPECT_EQ(ports[0].serialNumber, "A10KZ3");
    EXPECT_EQ(ports[0].product, "FT232R USB UART");

    const platform::DeviceKey key = platform::DeviceKeyOf(ports[0]);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(key.Query("PortName", data), 0);
    const std::vector<std::uint8_t> expected{'/', 0, 'd', 0, 'e', 0, 'v', 0, '/', 0, 't', 0, 't', 0, 'y', 0,
                                             'U', 0, 'S', 0, 'B', 0, '0', 0, 0,   0};
    EXPECT_EQ(data, expected);
    ASSERT_EQ(key.Query("idVendor", data), 0);
    EXPECT_EQ(std::string(data.begin(), data.end()), "0403\n");
    EXPECT_EQ(key.Query("nothing", data), ENOENT);
    EXPECT_EQ(key.Query("../idVendor", data), ENOENT);
}

}  // namespace

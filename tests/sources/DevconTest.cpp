/*
 * Runs Devcon against a small imitation of the sysfs tree in a temporary directory, and the HID
 * classes against a device that is not there. The fixture builds directories, attribute files and
 * links, then points Devcon at them through a static setter; each test looks up, lists or restarts
 * ports and checks the result, the attribute file or the application log. Because the roots are
 * set for the whole process, they have to be put back before the next test.
 */
#include "sources/Devcon.hpp"
#include "sources/HidDevice.hpp"

#include "support/TempDir.hpp"
#include "utils/AppLogFixture.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& file, const std::string& text)
{
    // Creating the parents first lets SetUp name a file deep in the tree without preparing its
    // directories.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small device tree: a USB serial adapter (ttyUSB3 on USB device 1-2), a built-in port
// (ttyS0, no USB parent), a virtual terminal (tty0, no device) and a USB camera.
class DevconTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        const fs::path root = m_dir.Path();
        const fs::path adapter = root / "devices" / "usb1" / "1-2";
        WriteText(adapter / "idVendor", "0403\n");
        WriteText(adapter / "authorized", "1\n");
        WriteText(adapter / "product", "FT232R USB UART\n");
        fs::create_directories(adapter / "1-2:1.0" / "ttyUSB3");
        const fs::path camera = root / "devices" / "usb1" / "1-3";
        WriteText(camera / "idVendor", "2b3e\n");
        WriteText(camera / "authorized", "1\n");
        WriteText(camera / "product", "i3system TE-Q1\n");
        fs::create_directories(root / "devices" / "platform" / "serial8250" / "ttyS0");

        fs::create_directories(root / "class" / "tty" / "ttyUSB3");
        // The link ends two levels below the directory that holds idVendor and authorized. The
        // link of ttyS0 has no such directory above it, which is what makes that port impossible
        // to restart.
        fs::create_directory_symlink(adapter / "1-2:1.0" / "ttyUSB3", root / "class" / "tty" / "ttyUSB3" / "device");
        fs::create_directories(root / "class" / "tty" / "ttyS0");
        fs::create_directory_symlink(root / "devices" / "platform" / "serial8250" / "ttyS0",
                                     root / "class" / "tty" / "ttyS0" / "device");
        fs::create_directories(root / "class" / "tty" / "tty0");

        fs::create_directories(root / "bus" / "usb" / "devices");
        fs::create_directory_symlink(adapter, root / "bus" / "usb" / "devices" / "1-2");
        fs::create_directory_symlink(camera, root / "bus" / "usb" / "devices" / "1-3");
        // An interface is listed beside the devices, as in the real tree, but has no idVendor
        // file; it must not be counted.
        fs::create_directory_symlink(adapter / "1-2:1.0", root / "bus" / "usb" / "devices" / "1-2:1.0");
        Devcon::SetSysfsRootForTest(root);
    }
    void TearDown() override
    {
        // The setting would outlive this test's temporary directory, so the empty path takes it
        // back.
        Devcon::SetSysfsRootForTest({});
        AppLogFixture::TearDown();
    }

    fs::path Authorized() const { return m_dir.Path() / "devices" / "usb1" / "1-2" / "authorized"; }

    km7test::TempDir m_dir;
};

TEST_F(DevconTest, PortsAreFoundByTheirDeviceNode)
{
    const Devcon ports(Devcon::DeviceClass::Ports);
    EXPECT_EQ(ports.Devices().size(), 2u);  // the virtual terminal has no device
    EXPECT_EQ(ports.GetDeviceByComPort(4, "/dev/ttyUSB3").name, "ttyUSB3");
    // COM1 is ttyS0 unless the configuration names another node.
    EXPECT_EQ(ports.GetDeviceByComPort(1).name, "ttyS0");
    EXPECT_THROW(ports.GetDeviceByComPort(2), utils::UtilsError);
    // ttyUSB3 is a leading part of this name; the whole node name has to match.
    EXPECT_THROW(ports.GetDeviceByComPort(4, "/dev/ttyUSB30"), utils::UtilsError);
}

TEST_F(DevconTest, RestartSwitchesTheUsbDeviceOffAndOn)
{
    // The marker differs from "1", so reading "1" afterwards shows that the restart wrote the
    // file.
    WriteText(Authorized(), "untouched");
    Devcon::RestartCom(4, "/dev/ttyUSB3");
    EXPECT_EQ(ReadText(Authorized()), "1");
}

TEST_F(DevconTest, APortWithoutUsbDeviceOrWithoutDeviceCannotBeRestarted)
{
    // The first node exists but has no USB device above it, the second does not exist. Both
    // failures get the same outer text, which carries the port number and not the node.
    for (const char* node : {"/dev/ttyS0", "/dev/ttyUSB9"}) {
        SCOPED_TRACE(node);
        try {
            Devcon::RestartCom(1, node);
            ADD_FAILURE() << "no error";
        } catch (const utils::UtilsError& error) {
            // An empty list would make the front() below undefined, so the test stops here
            // instead.
            ASSERT_FALSE(error.GetTexts().empty());
            EXPECT_EQ(error.GetTexts().front(), L"Devcon::RestartCom Error: port = 1");
            EXPECT_GE(error.GetTexts().size(), 2u);  // the inner error comes along
        }
    }
}

// The ports present, as a person recognises them: maker, product and serial number of the USB
// adapter and its stable link; the board's port by its node alone.
TEST_F(DevconTest, PortsAreListedWithTheirUsbNamesAndLinks)
{
    const fs::path adapter = m_dir.Path() / "devices" / "usb1" / "1-2";
    WriteText(adapter / "manufacturer", "FTDI\n");
    WriteText(adapter / "serial", "A10K3XYZ\n");
    const fs::path dev = m_dir.Path() / "dev";
    WriteText(dev / "ttyUSB3", "");
    WriteText(dev / "ttyS0", "");
    fs::create_directories(dev / "serial" / "by-id");
    const fs::path link = dev / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0";
    // The target is relative to by-id: two levels up lead to dev, where ttyUSB3 lies.
    fs::create_symlink("../../ttyUSB3", link);
    Devcon::SetDevRootForTest(dev);

    const std::vector<Devcon::Port> ports = Devcon::ListPorts();
    ASSERT_EQ(ports.size(), 2u);
    // ttyS0 is created after the adapter's port but comes first in the list. It has no USB
    // attributes, so its text is the bare node.
    EXPECT_EQ(Devcon::PortText(ports[0]), (dev / "ttyS0").string());
    EXPECT_EQ(ports[1].node, (dev / "ttyUSB3").string());
    // The attribute file ends with a line feed, which must be gone from the listed name.
    EXPECT_EQ(ports[1].product, "FT232R USB UART");
    EXPECT_EQ(Devcon::PortText(ports[1]),
              (dev / "ttyUSB3").string() + ": FTDI FT232R USB UART, serial A10K3XYZ, " + link.string());

    // A port not found names the ports there are.
    EXPECT_THROW(Devcon::RestartCom(5, (dev / "ttyUSB7").string()), utils::UtilsError);
    EXPECT_EQ(CountAppLogLinesWith("serial ports present: " + (dev / "ttyS0").string() + "; "), 1);

    // TearDown resets the sysfs root only, so the dev root has to be reset here.
    Devcon::SetDevRootForTest({});
    Devcon::SetSysfsRootForTest(m_dir.Path() / "nothing");
    EXPECT_TRUE(Devcon::ListPorts().empty());
    // Listing tolerates a missing tree and gives "none", whereas constructing a Devcon on the same
    // tree throws.
    EXPECT_EQ(Devcon::PortList(), "none");
}

TEST_F(DevconTest, UsbDevicesAreFoundByAttributeText)
{
    const Devcon usb(Devcon::DeviceClass::Usb);
    EXPECT_EQ(usb.Devices().size(), 2u);  // the interface has no vendor id
    EXPECT_EQ(usb.GetDeviceBySubstring("product", "FT232R").name, "1-2");
    // The same text as in the successful search but in lower case: the comparison respects case.
    EXPECT_THROW(usb.GetDeviceBySubstring("product", "ft232r"), utils::UtilsError);
    // A device without the attribute ends the search.
    EXPECT_THROW(usb.GetDeviceBySubstring("serial", "x"), utils::UtilsError);
    CheckIrConnected();
    ASSERT_FALSE(AppLogLines().empty());
    EXPECT_NE(AppLogLines().back().find("IR connected"), std::string::npos);
    EXPECT_EQ(CountAppLogLinesWith("IR not connected"), 0);
}

TEST_F(DevconTest, AMissingTreeIsAnError)
{
    Devcon::SetSysfsRootForTest(m_dir.Path() / "nothing");
    EXPECT_THROW(Devcon{Devcon::DeviceClass::Ports}, utils::UtilsError);
    // No error comes out of this call when the tree is missing; the outcome is seen in the log
    // alone.
    CheckIrConnected();
    ASSERT_FALSE(AppLogLines().empty());
    EXPECT_NE(AppLogLines().back().find("IR not connected"), std::string::npos);
}

// No device of the time-management key is plugged in on a test machine.
TEST_F(DevconTest, AnAbsentHidDeviceGivesFalseAndLogsIt)
{
    HidDevice device;
    // Closing a device that was never opened succeeds and leaves no line in the log.
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(CountAppLogLinesWith("Close"), 0);
    EXPECT_FALSE(device.Open(0x1209, 0x1209));
    // The ids are logged in hexadecimal without a prefix: 0x1209 appears as 1209, not as 4617.
    EXPECT_EQ(CountAppLogLinesWith("HidDevice vid = 1209, pid = 1209 Open Error"), 1);
    std::uint8_t report[8] = {};
    EXPECT_FALSE(device.GetReport(report, sizeof report));
    EXPECT_FALSE(device.SendReport(report, sizeof report));
    HidTimeManagement time;
    EXPECT_FALSE(time.Start());
    EXPECT_FALSE(time.HasDevice());
    EXPECT_EQ(CountAppLogLinesWith("HidTimeManagement::Start Error"), 1);
    // Stop succeeds even though Start failed, so a caller may stop without asking first.
    EXPECT_TRUE(time.Stop());
}

}  // namespace

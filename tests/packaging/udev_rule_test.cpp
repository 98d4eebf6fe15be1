// The packaged udev rule and the plugdev rule the README offers, run by
// udev itself (udevadm test) over device trees emulated by umockdev, with
// the system's own rules beside them. Each
// run gets a private mount namespace whose /run is a fresh tmpfs: the rule
// is put into /run/udev/rules.d there, and nothing udevadm writes under
// /run reaches the machine's. That takes root, which CI has.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kt17 {
namespace {

const std::string kPci = "/devices/pci0000:00/0000:00:14.0/usb1";

// One device of an emulated sysfs tree, in umockdev's text format.
struct Node {
    std::string path;  // below /sys, parents before children
    std::string lines;
};

Node usbDevice(int port, const std::string& vendor, const std::string& product) {
    const std::string p = std::to_string(port);
    return {kPci + "/1-" + p,
            "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\nE: DEVNUM=00" + p + "\n"
            "A: idVendor=" + vendor + "\nA: idProduct=" + product + "\n"};
}

Node usbInterface(const Node& device) {
    const std::string name = device.path.substr(device.path.rfind('/') + 1);
    return {device.path + "/" + name + ":1.0",
            "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=03\n"};
}

// name as the kernel gives it: bus:vendor:product.sequence, in capitals.
Node hidDevice(const Node& parent, const std::string& name) {
    const std::string bus = name.substr(0, 4);
    const std::string vendor = name.substr(5, 4);
    const std::string product = name.substr(10, 4);
    return {parent.path + "/" + name,
            "E: SUBSYSTEM=hid\nE: HID_ID=" + bus + ":0000" + vendor + ":0000" + product + "\n"
            "A: modalias=hid:b" + bus + "g0001v0000" + vendor + "p0000" + product + "\n"};
}

Node hidrawNode(const Node& hid, int number) {
    const std::string name = "hidraw" + std::to_string(number);
    return {hid.path + "/hidraw/" + name,
            "E: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + name + "\nE: MAJOR=247\nE: MINOR=" +
                std::to_string(number) + "\nA: dev=247:" + std::to_string(number) + "\n"
            "L: device=../../../" + hid.path.substr(hid.path.rfind('/') + 1) + "\n"};
}

struct RuleCase {
    const char* name;
    std::vector<Node> tree;  // the hidraw node last
    bool tagged;
};

// A usb device, its interface, a HID device of the given name, its node.
std::vector<Node> plainTree(int port, const std::string& usbVendor, const std::string& usbProduct,
                            const std::string& hidName) {
    const Node usb = usbDevice(port, usbVendor, usbProduct);
    const Node interface = usbInterface(usb);
    const Node hid = hidDevice(interface, hidName);
    return {usb, interface, hid, hidrawNode(hid, port)};
}

// A receiver whose HID device claims the instrument's ids, and a HID
// device of other ids behind it (as unifying receivers list their devices).
std::vector<Node> nestedTree() {
    const Node usb = usbDevice(4, "046d", "c52b");
    const Node interface = usbInterface(usb);
    const Node receiver = hidDevice(interface, "0003:FF4D:F524.0004");
    const Node behind = hidDevice(receiver, "0003:046D:4024.0005");
    return {usb, interface, receiver, behind, hidrawNode(behind, 4)};
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string runCapturingOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), got);
    ::pclose(pipe);
    return output;
}

// udevadm test logs "<device>: <rules file>:<line> <what it set>".
bool ruleApplied(const std::string& report, const std::string& ruleFile, const std::string& effect) {
    std::size_t at = 0;
    while ((at = report.find("/run/udev/rules.d/" + ruleFile + ":", at)) != std::string::npos) {
        const std::size_t end = report.find('\n', at);
        const std::string line = report.substr(at, end - at);
        if (line.size() >= effect.size() && line.compare(line.size() - effect.size(), effect.size(), effect) == 0) {
            return true;
        }
        at = end;
    }
    return false;
}

class UdevRule : public ::testing::TestWithParam<RuleCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
        for (const char* tool : {"unshare", "umockdev-run", "udevadm"}) {
            ASSERT_TRUE(onPath(tool)) << tool << " is missing (scripts/install-deps installs it)";
        }
        char pattern[] = "/tmp/kt17-udev-rule-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override {
        if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
    }

    // udevadm test's report on the tree's last node.
    std::string udevadmTest(const std::vector<Node>& tree) const {
        const std::string treeFile = scratch_ + "/tree.umockdev";
        {
            std::ofstream out(treeFile);
            for (const Node& node : tree) out << "P: " << node.path << "\n" << node.lines << "\n";
        }
        const std::string script =
            "mount -t tmpfs tmpfs /run && mkdir -p /run/udev/rules.d && cp \"$0\" \"$1\" /run/udev/rules.d/ && "
            "exec umockdev-run -d \"$2\" -- udevadm test \"$3\"";
        return runCapturingOutput("unshare --mount --propagation private -- sh -c '" + script + "' " +
                                  KT17_UDEV_RULE + " " + KT17_PLUGDEV_RULE + " " + treeFile + " /sys" +
                                  tree.back().path + " 2>&1");
    }

    std::string scratch_;
};

TEST_P(UdevRule, OpensOnlyTheInstrumentsOwnNode) {
    const RuleCase& row = GetParam();
    const std::string report = udevadmTest(row.tree);
    for (const char* rule : {"70-kt17-updater.rules", "70-kt17-updater-plugdev.rules"}) {
        ASSERT_NE(report.find(std::string("Reading rules file: /run/udev/rules.d/") + rule), std::string::npos)
            << report;
    }
    // The device's properties close the report; TAGS= is among them when
    // it has any tag.
    ASSERT_NE(report.find("\nDEVPATH=" + row.tree.back().path + "\n"), std::string::npos) << report;
    const auto tags = report.find("\nTAGS=");
    const std::string tagLine =
        tags == std::string::npos ? "" : report.substr(tags + 1, report.find('\n', tags + 1) - tags - 1);
    EXPECT_EQ(tagLine.find(":uaccess:") != std::string::npos, row.tagged) << tagLine;
    // The plugdev rule hands out the same node, and only that one.
    EXPECT_EQ(ruleApplied(report, "70-kt17-updater-plugdev.rules", "MODE 0660"), row.tagged) << report;
}

std::string ruleLine(const std::string& ruleFile) {
    std::ifstream in(ruleFile);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() != '#') return line;
    }
    return {};
}

// The README shows the plugdev rule that the tests run.
TEST(UdevRuleText, TheReadmesShowThePlugdevRuleAsTested) {
    const std::string rule = ruleLine(KT17_PLUGDEV_RULE);
    ASSERT_NE(rule.find("GROUP=\"plugdev\""), std::string::npos);
    for (const char* document : {KT17_README, KT17_README_ACCESS}) {
        std::ifstream in(document);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(rule), std::string::npos) << document;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, UdevRule,
    ::testing::Values(
        RuleCase{"Instrument", plainTree(1, "ff4d", "f524", "0003:FF4D:F524.0001"), true},
        // The kernel's sequence number has no fixed width.
        RuleCase{"InstrumentAfterManyPluggings", plainTree(2, "ff4d", "f524", "0003:FF4D:F524.1A2B3"), true},
        RuleCase{"AnotherDevice", plainTree(3, "046d", "c31c", "0003:046D:C31C.0002"), false},
        RuleCase{"KeyboardBelowAUsbDeviceClaimingTheIds", plainTree(5, "ff4d", "f524", "0003:046D:C31C.0003"),
                 false},
        RuleCase{"HidDeviceBehindOneClaimingTheIds", nestedTree(), false},
        RuleCase{"TheIdsOverBluetooth", plainTree(6, "046d", "c31c", "0005:FF4D:F524.0006"), false}),
    [](const ::testing::TestParamInfo<RuleCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kt17

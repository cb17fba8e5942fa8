// The icon read out of a launcher's resources: the largest image of its first
// group, and nothing at all, never a crash or a wild read, from damaged
// resources.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/image_reader.h"
#include "platform/pe_icon.h"
#include "tests/support/icon_pe.h"
#include "tests/support/minimal_pe.h"

namespace {

using testing_support::IconBitmap;
using testing_support::IconPe;
using testing_support::PeWithIcon;
using testing_support::PngImage;
using testing_support::Store16;
using testing_support::Store32;

// Runs the icon reader on PE images built in memory, so no case touches the disk. One well-formed
// image with three icons serves as the base: each damage case overwrites a few fields, or cuts the
// image short, at offsets that IconPe recorded while building it, and names the icon that should
// still be found. ThreeImages supplies both the icons built in and the bytes expected back, so its
// order and the expected indexes must change together. Separate tests cover the choice between
// icons of equal size, the .ico wrapper and programs that have no icon.
bool Read(const std::string& image, platform::PeIcon& icon) {
  const platform::MemoryImage memory(image.data(), image.size());
  return platform::ReadLargestIcon(memory, icon);
}

// Three images, the largest in the middle of the group: a 32x32 DIB (ID 7),
// a 256x256 PNG (ID 8) and a 48x48 PNG (ID 9).
const std::vector<testing_support::IconImage>& ThreeImages() {
  // Tests refer to these by index, not by ID: index 1 is the PNG with ID 8. With the largest in
  // the middle, a reader that took simply the first or the last image would fail.
  static const std::vector<testing_support::IconImage> images = {
      {IconBitmap(32, 32, 0xff102030), 32, 32, 32, 7},
      {PngImage(256, 256, 0x1c1b33ff), 256, 256, 32, 8},
      {PngImage(48, 48, 0xe8c35aff), 48, 48, 32, 9},
  };
  return images;
}

TEST(PeIcon, TakesTheLargestImageOfTheGroup) {
  platform::PeIcon icon;
  ASSERT_TRUE(Read(PeWithIcon(ThreeImages()).image, icon));
  EXPECT_TRUE(icon.png);
  EXPECT_EQ(icon.bytes, ThreeImages()[1].bytes);
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
}

TEST(PeIcon, ADeeperImageOfTheSameSizeWins) {
  // Both bitmaps come from the same call, so only the depths declared in the group, 8 and 32, rank
  // them. The colours differ so that the bytes show which one was taken.
  const std::string shallow = IconBitmap(32, 32, 0xff0000ff);
  std::string deep = IconBitmap(32, 32, 0xff00ff00);
  platform::PeIcon icon;
  ASSERT_TRUE(Read(PeWithIcon({{shallow, 32, 32, 8, 1}, {deep, 32, 32, 32, 2}}).image, icon));
  EXPECT_FALSE(icon.png);
  EXPECT_EQ(icon.bytes, deep);
  EXPECT_EQ(icon.bitCount, 32);
}

// An .ico of the image alone: what a desktop is handed for a DIB.
TEST(PeIcon, MakesAnIcoOfOneImage) {
  platform::PeIcon icon;
  icon.bytes = IconBitmap(256, 256, 0xff102030);
  icon.width = 256;
  icon.height = 256;
  icon.planes = 1;
  icon.bitCount = 32;
  const std::string file = platform::SingleIconFile(icon);
  // 22 is the 6-byte .ico header plus one 16-byte directory entry; the image follows directly.
  ASSERT_EQ(file.size(), 22 + icon.bytes.size());
  // The length is passed because the literal holds NULs. These are three little-endian 16-bit
  // fields: reserved 0, type 1 for an icon, and a count of 1.
  EXPECT_EQ(file.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  EXPECT_EQ(file[6], '\0');  // 256 is written as 0
  EXPECT_EQ(file[7], '\0');
  // Planes 1, then bit count 0x20, which is 32.
  EXPECT_EQ(file.substr(10, 4), std::string("\1\0\x20\0", 4));
  // Joins the low three bytes of the little-endian size. All three matter: 256 x 256 pixels of 4
  // bytes are already 262144, or 0x40000. The casts to unsigned keep bytes above 0x7f from being
  // sign-extended.
  const std::uint32_t size = static_cast<unsigned char>(file[14]) | static_cast<unsigned char>(file[15]) << 8 |
                             static_cast<unsigned char>(file[16]) << 16;
  EXPECT_EQ(size, icon.bytes.size());
  // The image's offset in the file, 0x16, is the 22 bytes before it.
  EXPECT_EQ(file.substr(18, 4), std::string("\x16\0\0\0", 4));
  EXPECT_EQ(file.substr(22), icon.bytes);
}

// The file offset of image `index`, from its data entry's RVA.
std::size_t ImageAt(const IconPe& pe, std::size_t index) {
  // A data entry begins with its RVA, little-endian. Subtracting the resource table's RVA and
  // adding its file offset gives the position: an RVA 0x200 past the table's start lies at
  // pe.table + 0x200. This holds only while the entry's RVA is undamaged, so a case must call it
  // before changing that field.
  std::uint32_t rva = 0;
  for (int i = 0; i < 4; ++i) {
    rva |= std::uint32_t{static_cast<unsigned char>(pe.image[pe.dataEntries[index] + i])} << (8 * i);
  }
  return pe.table + (rva - testing_support::kIconPeResourceRva);
}

struct DamageCase {
  // Also the suffix of the test's name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  std::function<void(IconPe&)> damage;
  int expected;  // the index in ThreeImages() of the image read; -1 none
};

// gtest finds this by argument-dependent lookup and prints the name instead of the struct's raw
// bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedResources : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedResources, GiveTheNextImageOrNone) {
  // Built afresh for each case, so no damage carries over to the next.
  IconPe pe = PeWithIcon(ThreeImages());
  GetParam().damage(pe);
  platform::PeIcon icon;
  const bool found = Read(pe.image, icon);
  if (GetParam().expected < 0) {
    EXPECT_FALSE(found);
  } else {
    // Fatal, so that bytes of an icon that was not found are not compared.
    ASSERT_TRUE(found);
    EXPECT_EQ(icon.bytes, ThreeImages()[GetParam().expected].bytes);
  }
}

// Expected 2 means the largest image is unusable and the 48x48 one is next; 0 means both PNGs are
// lost; -1 means the path to the group or every image is. In a resource directory the entry counts
// stand at 12 and 14, and 8-byte entries follow from 16, so table + 16 + 8 + 4 is the target of
// the root's second entry. A target's high bit marks a subdirectory: 0x80000000 is the root
// itself. Group entries are 14 bytes after a 6-byte header, with the ID at 12, so 6 + 14 * 1 + 12
// is the second image's ID.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedResources,
    ::testing::Values(
        DamageCase{"intact", [](IconPe&) {}, 1},
        DamageCase{"no_resource_table", [](IconPe& pe) { Store32(pe.image, pe.resourceDirectoryEntry, 0); }, -1},
        DamageCase{"table_outside_every_section",
                   [](IconPe& pe) { Store32(pe.image, pe.resourceDirectoryEntry, 0x7fff0000); }, -1},
        DamageCase{"table_size_too_small_for_a_directory",
                   [](IconPe& pe) { Store32(pe.image, pe.resourceDirectoryEntry + 4, 8); }, -1},
        DamageCase{"table_size_past_the_section",
                   [](IconPe& pe) { Store32(pe.image, pe.resourceDirectoryEntry + 4, 0xffffffff); }, 1},
        DamageCase{"section_raw_data_past_the_file",
                   [](IconPe& pe) { Store32(pe.image, pe.section + 20, 0xfffff000); }, -1},
        DamageCase{"file_cut_inside_the_table", [](IconPe& pe) { pe.image.resize(pe.table + 0x60); }, -1},
        // The images lie in the order of the group: the DIB before the cut stays readable.
        DamageCase{"file_cut_inside_the_largest_image",
                   [](IconPe& pe) { pe.image.resize(ImageAt(pe, 1) + ThreeImages()[1].bytes.size() / 2); }, 0},
        DamageCase{"root_counts_more_entries_than_the_table_holds",
                   [](IconPe& pe) { Store16(pe.image, pe.table + 14, 0xffff); }, -1},
        DamageCase{"named_entries_past_the_table",
                   [](IconPe& pe) { Store16(pe.image, pe.table + 12, 0xfff0); }, -1},
        DamageCase{"type_entry_points_outside_the_table",
                   [](IconPe& pe) { Store32(pe.image, pe.table + 16 + 8 + 4, 0xfffffff0); }, -1},
        DamageCase{"type_entry_is_data_not_a_directory",
                   [](IconPe& pe) { Store32(pe.image, pe.table + 16 + 8 + 4, 0x20); }, -1},
        DamageCase{"language_entry_leads_back_to_the_root",
                   [](IconPe& pe) { Store32(pe.image, pe.iconLanguageDirectories[1] + 16 + 4, 0x80000000u); }, 2},
        DamageCase{"largest_image_of_a_huge_size",
                   [](IconPe& pe) { Store32(pe.image, pe.dataEntries[1] + 4, 0xffffffff); }, 2},
        DamageCase{"largest_image_outside_every_section",
                   [](IconPe& pe) { Store32(pe.image, pe.dataEntries[1], 0x7fff0000); }, 2},
        DamageCase{"largest_image_straddles_the_section_end",
                   [](IconPe& pe) { Store32(pe.image, pe.dataEntries[1] + 4, 0x100000); }, 2},
        DamageCase{"largest_image_of_no_bytes", [](IconPe& pe) { Store32(pe.image, pe.dataEntries[1] + 4, 0); }, 2},
        DamageCase{"largest_image_neither_png_nor_dib",
                   [](IconPe& pe) { pe.image[ImageAt(pe, 1)] = 'X'; },
                   2},
        DamageCase{"group_names_a_missing_image",
                   [](IconPe& pe) { Store16(pe.image, pe.groupData + 6 + 14 * 1 + 12, 99); }, 2},
        DamageCase{"group_counts_more_images_than_it_holds",
                   [](IconPe& pe) { Store16(pe.image, pe.groupData + 4, 0xffff); }, -1},
        DamageCase{"group_of_no_images", [](IconPe& pe) { Store16(pe.image, pe.groupData + 4, 0); }, -1},
        DamageCase{"group_of_cursors", [](IconPe& pe) { Store16(pe.image, pe.groupData + 2, 2); }, -1},
        DamageCase{"dib_of_a_header_too_large",
                   [](IconPe& pe) {
                     // Sizes of zero rule out both PNGs, so only the DIB is left to try. Its first
                     // field is its header's size, and 0x10000 there must rule it out too. ImageAt
                     // still works, since the RVAs are untouched.
                     Store32(pe.image, pe.dataEntries[1] + 4, 0);
                     Store32(pe.image, pe.dataEntries[2] + 4, 0);
                     Store32(pe.image, ImageAt(pe, 0), 0x10000);
                   },
                   -1},
        DamageCase{"not_a_pe_file", [](IconPe& pe) { pe.image[0x40] = 'N'; }, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeIcon, AProgramWithoutResourcesHasNone) {
  platform::PeIcon icon;
  EXPECT_FALSE(Read(testing_support::MinimalPe(), icon));
  EXPECT_FALSE(Read(testing_support::MinimalPe(true), icon));
  // Two bytes have the DOS signature but end long before the field at 0x3c that locates the PE
  // header; the next line has not even those.
  EXPECT_FALSE(Read(std::string("MZ"), icon));
  EXPECT_FALSE(Read(std::string(), icon));
}

}  // namespace

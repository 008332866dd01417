// The object detection component: the built-in cascades (drawn faces found, none in the game's
// empty room, none in a flat picture), unpacking on first use, load failures logged once per
// cascade, paths outside the ANSI code page, the colour order handed to OpenCV and the work matrix.
#include <windows.h>

#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/foundation/zip/EngineResource.hpp"
#include "engine/graphics/detection/CObjectDetection.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/support/TestFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zarn
{
    namespace
    {
        using test::LogCapture;

        // make-detection-fixtures.py: a grey scene with one drawn face in this box.
        const String SceneResource = L"/30710";
        // Covers x from 112 to 207 and y from 60 to 155; the hits are judged against this box.
        const Rect SceneFace{112, 60, 96, 96};
        constexpr uint32 MessageCascadeLoadFailed = 60;

        const Size MinFace{24, 24};
        // Passed as the maximum size, it leaves the size of a hit unbounded above.
        const Size NoLimit{0, 0};

        // The right and bottom edges are outside: for the scene's face, x = 207 is in and x = 208
        // is not.
        bool Holds(const Rect& box, const Point& p)
        {
            return p.x >= box.x && p.x < box.x + box.w && p.y >= box.y && p.y < box.y + box.h;
        }

        // Found rectangles whose centre lies inside the face's box and whose size is near its size.
        int FacesOn(const std::vector<Rect>& found, const Rect& face)
        {
            // A box counts when its centre is on the face and its width lies strictly between half
            // and double: more than 48 and less than 192 for the scene's 96. The height is not
            // looked at. One face may be hit by several boxes, so this counts boxes and not faces.
            int n = 0;
            for (const Rect& r : found)
                n += Holds(face, r.center()) && r.w > face.w / 2 && r.w < face.w * 2 ? 1 : 0;
            return n;
        }

        // Decoded anew on each call, so a test may repaint its copy.
        Image Scene()
        {
            return Image(SceneResource);
        }

        Image GamePicture(const wchar_t* name)
        {
            const FileArchive game(L"/1010");
            ArchivedFileReader member = game.load(name);
            return Image(member);
        }

        // A file that cannot be opened gives an empty string, so the tests check the size before
        // they rely on the content. Binary mode keeps the line ends, and with them the size, as
        // stored.
        std::string FileBytes(const std::filesystem::path& path)
        {
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }

        void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
        {
            // The stream would not create missing folders itself, and one test writes into a
            // folder that does not exist yet.
            std::filesystem::create_directories(path.parent_path());
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << bytes;
        }

        // Asking for the path also makes sure that the file is unpacked, so its content can be
        // read right after. The check is an EXPECT because an ASSERT cannot be used in a function
        // that returns a value.
        std::filesystem::path CachedCascade(uint32 entry)
        {
            const String path = GetEngineResourcePath(entry);
            EXPECT_FALSE(path.empty());
            return std::filesystem::path(std::wstring(path));
        }

        TEST(CObjectDetection, TheAnimeCascadeFindsADrawnFaceItWasNotTrainedOn)
        {
            LogCapture log;
            CObjectDetection detection;
            const Image scene = Scene();
            ASSERT_EQ(scene.size(), (Size{320, 240}));
            const std::vector<Rect> found = detection.detect(scene, FaceCascade::Anime, 3, MinFace, NoLimit);
            EXPECT_GE(FacesOn(found, SceneFace), 1);
            // Together with the line above, this allows several boxes on the face but none
            // anywhere else in the scene.
            EXPECT_EQ(FacesOn(found, SceneFace), int(found.size())) << "nothing found beside the face";
            EXPECT_TRUE(log.indices().empty());

            // A minimum size larger than the picture leaves nothing to look at.
            EXPECT_TRUE(detection.detect(scene, FaceCascade::Anime, 3, Size{400, 400}, NoLimit).empty());
            // A maximum size below the face's.
            EXPECT_EQ(FacesOn(detection.detect(scene, FaceCascade::Anime, 3, MinFace, Size{40, 40}), SceneFace), 0);
        }

        TEST(CObjectDetection, NoFacesInTheGamesEmptyRoom)
        {
            CObjectDetection detection;
            const Image room = GamePicture(L"Assets/room.png");
            // A picture that failed to load would hold no faces either, and the checks below would
            // pass for the wrong reason.
            ASSERT_FALSE(room.isEmpty());
            EXPECT_TRUE(detection.detect(room, FaceCascade::Anime, 3, MinFace, NoLimit).empty());
            EXPECT_TRUE(detection.detect(room, FaceCascade::Photo, 3, MinFace, NoLimit).empty());
        }

        TEST(CObjectDetection, ThePhotoCascadeLoadsAndFindsNothingInAFlatPicture)
        {
            LogCapture log;
            CObjectDetection detection;
            EXPECT_TRUE(detection.detect(Image(320, 240, Color(128, 128, 128, 255)), FaceCascade::Photo, 3, MinFace,
                                         NoLimit).empty());
            // No faces is also the result of a cascade that failed to load; the empty log tells
            // the two apart.
            EXPECT_TRUE(log.indices().empty()) << "the cascade loaded";
            // Whether this cascade takes a drawn face for a real one is left open, so none and one
            // are both accepted.
            EXPECT_TRUE(detection.detect(Scene(), FaceCascade::Photo, 3, MinFace, NoLimit).size() <= 1);
            EXPECT_TRUE(log.indices().empty());
        }

        // The channels reach OpenCV in the order its grey conversion reads them: a face drawn in
        // colours whose grey values are the picture's only in blue-green-red order (red light,
        // blue dark) is found; read the other way round it would be a negative of itself.
        TEST(CObjectDetection, ColoursReachTheClassifierInItsChannelOrder)
        {
            Image scene = Scene();
            for (Color& c : scene)
            {
                // The scene is grey, so its red channel alone gives the brightness.
                const uint8 t = c.r;
                // With the usual weights of 0.299 red, 0.587 green and 0.114 blue, t = 0 turns
                // into grey 104 and t = 255 into 151, so bright stays bright. With red and blue
                // exchanged, the same pixels give 151 and 104.
                c = Color(t, 128, uint8(255 - t), 255);
            }
            CObjectDetection detection;
            EXPECT_GE(FacesOn(detection.detect(scene, FaceCascade::Anime, 3, MinFace, NoLimit), SceneFace), 1);
            // The matrix keeps the last picture handed to the classifier; element 0 of a pixel is
            // blue and element 2 is red.
            const cv::Vec3b first = detection.workMatrix().at<cv::Vec3b>(0, 0);
            EXPECT_EQ(first[0], scene.at(0, 0).b);
            EXPECT_EQ(first[2], scene.at(0, 0).r);
        }

        TEST(CObjectDetection, TheWorkMatrixIsReallocatedOnlyForANewSize)
        {
            CObjectDetection detection;
            // Has to come first: after any other picture the matrix would no longer be empty, and
            // the check below could not tell whether this one was copied.
            EXPECT_TRUE(detection.detect(Image(), FaceCascade::Anime, 3, MinFace, NoLimit).empty());
            EXPECT_TRUE(detection.workMatrix().empty()) << "an empty picture is not copied";

            // The minimum is Size{} here because MinFace, at 24 × 24, is larger than the picture.
            EXPECT_TRUE(detection.detect(Image(1, 1, Color(9, 8, 7, 255)), FaceCascade::Anime, 3, Size{}, NoLimit).empty());
            ASSERT_EQ(detection.workMatrix().rows, 1);
            ASSERT_EQ(detection.workMatrix().cols, 1);
            // Reading elements as cv::Vec3b further down is only valid for this type.
            EXPECT_EQ(detection.workMatrix().type(), CV_8UC3);
            const uint8* buffer = detection.workMatrix().data;
            // Uses the other cascade on purpose: both share one matrix, so changing the cascade
            // must not reallocate it either.
            EXPECT_TRUE(detection.detect(Image(1, 1, Color(1, 2, 3, 255)), FaceCascade::Photo, 3, Size{}, NoLimit).empty());
            EXPECT_EQ(detection.workMatrix().data, buffer) << "same size, same buffer";
            // The buffer stayed but its content is new: red 1, green 2, blue 3 are stored as 3, 2,
            // 1.
            EXPECT_EQ(detection.workMatrix().at<cv::Vec3b>(0, 0), cv::Vec3b(3, 2, 1));

            // A picture that is not square, so exchanged rows and columns would show.
            detection.detect(Image(3, 2, Color(0, 0, 0, 255)), FaceCascade::Anime, 3, Size{}, NoLimit);
            EXPECT_EQ(detection.workMatrix().rows, 2);
            EXPECT_EQ(detection.workMatrix().cols, 3);
        }

        // The built-in cascades are read from the program's resources: a file in the engine's
        // cache under a cascade's name and of its size, but of other content (as another program
        // could put there), is not read, and is left as it is.
        TEST(CObjectDetection, TheBuiltInCascadesComeFromTheProgramNotFromTheCache)
        {
            LogCapture log;
            const std::filesystem::path cached = CachedCascade(41);
            const std::string member = FileBytes(cached);
            // Makes sure that the real cascade was unpacked; with an empty file, the crafted one
            // would be empty as well and the test would prove nothing.
            ASSERT_GT(member.size(), 1000u);
            ASSERT_NE(member.find("<opencv_storage>"), std::string::npos);
            std::string crafted = "<?xml version=\"1.0\"?>\n<opencv_storage>\n</opencv_storage>\n";
            // Padded with spaces to the real file's size, so the XML stays well formed and a
            // comparison of sizes cannot tell the files apart.
            crafted.resize(member.size(), ' ');
            ASSERT_EQ(crafted.size(), member.size());
            WriteBytes(cached, crafted);
            ASSERT_EQ(FileBytes(cached), crafted);

            // Created only after the crafted file is in place, because the cascade is read on the
            // first detection.
            CObjectDetection detection;
            EXPECT_GE(FacesOn(detection.detect(Scene(), FaceCascade::Anime, 3, MinFace, NoLimit), SceneFace), 1);
            EXPECT_TRUE(log.indices().empty()) << "the cascade loaded";
            EXPECT_EQ(FileBytes(cached), crafted) << "the cache is not written either";

            std::error_code error;
            // Other tests take the cached file for the real cascade, so the crafted one must not
            // stay. The overload with an error code does not throw when the removal fails.
            std::filesystem::remove(cached, error);
            EXPECT_FALSE(GetEngineResourcePath(41).empty()) << "unpacked again for others";
        }

        TEST(CObjectDetection, ACascadeThatCannotLoadIsLoggedOnceAndTheOtherStillWorks)
        {
            test::TestFolder folder;
            const std::string good = FileBytes(CachedCascade(41));
            ASSERT_GT(good.size(), 1000u);
            struct Case
            {
                const char* name;
                const wchar_t* file;
                std::string bytes;
                // False only for the missing file, whose path must lead nowhere.
                bool write;
            };
            const Case cases[] = {
                {"missing file", L"missing.xml", "", false},
                {"empty file", L"empty.xml", "", true},
                {"cut short", L"cut.xml", good.substr(0, good.size() / 2), true},
                {"not a cascade", L"other.xml", "<?xml version=\"1.0\"?>\n<opencv_storage>\n<x>1</x>\n</opencv_storage>\n", true},
                {"not XML", L"garbage.xml", std::string(300, '\x7f'), true},
            };
            for (const Case& c : cases)
            {
                const std::filesystem::path path = std::filesystem::current_path() / c.file;
                if (c.write)
                    WriteBytes(path, c.bytes);
                const String broken(path.wstring());

                LogCapture log;
                // The first path belongs to the Photo cascade and the second to Anime, so only
                // Photo is broken here.
                CObjectDetection detection({broken, String()});
                const Image flat(64, 64, Color(200, 200, 200, 255));
                // A flat picture holds no faces anyway; the proof that the load failed is in the
                // log, checked next.
                EXPECT_TRUE(detection.detect(flat, FaceCascade::Photo, 3, MinFace, NoLimit).empty()) << c.name;
                // The file reader may say why it could not open the file; then the message.
                ASSERT_FALSE(log.entries.empty()) << c.name;
                // Refers into the captured entries, so it is read before the next detection, which
                // could add entries and move them.
                const LogCapture::Entry& last = log.entries.back();
                const std::vector<uint32> indices = log.indices();
                EXPECT_EQ(std::count(indices.begin(), indices.end(), MessageCascadeLoadFailed), 1) << c.name;
                EXPECT_EQ(last.index, MessageCascadeLoadFailed) << c.name;
                EXPECT_EQ(last.level, LogLevel::Fail) << c.name;
                EXPECT_NE(last.text.find(broken), String::npos) << c.name;
                // A failed load is remembered: the next two detections, one of them on a picture
                // with a face, must return nothing and leave this count unchanged.
                const std::size_t lines = log.entries.size();
                EXPECT_TRUE(detection.detect(flat, FaceCascade::Photo, 3, MinFace, NoLimit).empty()) << c.name;
                EXPECT_TRUE(detection.detect(Scene(), FaceCascade::Photo, 3, MinFace, NoLimit).empty()) << c.name;
                EXPECT_EQ(log.entries.size(), lines) << c.name << ": not tried again";

                // The same object loads its other cascade after the failure, and does so without a
                // further message.
                EXPECT_GE(FacesOn(detection.detect(Scene(), FaceCascade::Anime, 3, MinFace, NoLimit), SceneFace), 1)
                    << c.name;
                EXPECT_EQ(log.entries.size(), lines) << c.name;
            }
        }

        TEST(CObjectDetection, CascadesLoadFromPathsOutsideTheAnsiCodePage)
        {
            test::TestFolder folder;
            // Mixes Japanese, a symbol and accented Latin letters in both the folder and the file
            // name, so a path narrowed to a legacy code page would lose characters.
            const std::filesystem::path path = std::filesystem::current_path() / L"顔☃Çé" / L"カスケード.xml";
            WriteBytes(path, FileBytes(CachedCascade(41)));
            LogCapture log;
            // The path goes in the second place this time, since the file is a copy of the Anime
            // cascade.
            CObjectDetection detection({String(), String(path.wstring())});
            EXPECT_GE(FacesOn(detection.detect(Scene(), FaceCascade::Anime, 3, MinFace, NoLimit), SceneFace), 1);
            // A cascade that could not be read would have logged, so the face together with the
            // empty log shows that the load succeeded.
            EXPECT_TRUE(log.indices().empty());
        }
    }
}

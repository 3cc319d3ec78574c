// The storage rows from small objects, each showing one rule, and the wire
// form of a whole row.

#include "cluster/storage/storage_rows.hpp"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "json/write.hpp"

namespace lumavane::cluster::storage {
namespace {

// Expected ages are measured from this fixed instant: a creation time of 08:00 the same day reads
// "2h", and 10:00 the day before reads "1d". The parse result is dereferenced unchecked, so the
// literal has to stay valid RFC 3339.
const kube::TimePoint kNow = *kube::parse_rfc3339("2026-12-15T10:00:00Z");

class StorageRows : public ::testing::Test {
 protected:
  // Pins the C library's time zone to UTC, so local-time conversions do not depend on the machine.
  // tzset is called because localtime_r need not reread TZ by itself.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

// Runs the whole way from JSON text to written row, so a comparison also covers member order and
// omitted members. Input that is not valid JSON throws from the parser.
std::string pv_row(const std::string& object) {
  return json::write(json::to_value(convertPersistentVolume(boost::json::parse(object), kNow)));
}
std::string sc_row(const std::string& object) {
  return json::write(json::to_value(convertStorageClass(boost::json::parse(object), kNow)));
}

// In the first two rows claim and storageClass are missing because they are written with
// omit_empty, while status has no such mark and stays as "". volumeMode carries the mark too but
// still appears, since its default fills it before writing.
TEST_F(StorageRows, PersistentVolumeDefaultsAndClaim) {
  struct Case {
    const char* pv;
    const char* row;
  } cases[] = {
      // Nothing set: capacity "0", Retain, Filesystem, no claim, no creation time.
      {R"({"metadata":{"name":"bare"}})",
       R"({"name":"bare","capacity":"0","accessModes":[],"reclaimPolicy":"Retain","status":"",)"
       R"("volumeMode":"Filesystem","age":"106751d","creationTimestamp":""})"},
      // A capacity without a "storage" entry counts as none.
      {R"({"metadata":{"name":"other"},"spec":{"capacity":{"cpu":"1"}}})",
       R"({"name":"other","capacity":"0","accessModes":[],"reclaimPolicy":"Retain","status":"",)"
       R"("volumeMode":"Filesystem","age":"106751d","creationTimestamp":""})"},
      {R"({"metadata":{"name":"data-pv","creationTimestamp":"2026-12-15T08:00:00Z","labels":{"tier":"db"},
           "annotations":{"pv.kubernetes.io/bound-by-controller":"yes"}},
          "spec":{"capacity":{"storage":"10Gi"},"accessModes":["ReadWriteOnce","ReadOnlyMany"],
           "persistentVolumeReclaimPolicy":"Delete","claimRef":{"namespace":"shop","name":"data"},
           "storageClassName":"fast","volumeMode":"Block"},"status":{"phase":"Bound"}})",
       R"({"name":"data-pv","capacity":"10Gi","accessModes":["ReadWriteOnce","ReadOnlyMany"],)"
       R"("reclaimPolicy":"Delete","status":"Bound","claim":"shop/data","storageClass":"fast",)"
       R"("volumeMode":"Block","age":"2h","creationTimestamp":"2026-12-15T08:00:00Z","labels":{"tier":"db"},)"
       R"("annotations":{"pv.kubernetes.io/bound-by-controller":"yes"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(pv_row(c.pv), c.row) << c.pv;
}

// Binary and decimal sizes keep their own family of suffixes: 1.5Gi is 1.5 * 1024 = 1536Mi, while
// 500M stays decimal. A fraction without a suffix moves to milli-units, so 0.5 becomes 500m.
TEST_F(StorageRows, CapacityIsTheCanonicalQuantity) {
  struct Case {
    const char* storage;
    const char* capacity;
  } cases[] = {
      {"10Gi", "10Gi"}, {"1024Mi", "1Gi"}, {"1.5Gi", "1536Mi"}, {"500M", "500M"}, {"0.5", "500m"}, {"0", "0"},
  };
  for (const auto& c : cases) {
    // The object has no metadata at all, so this also shows that the conversion does not need any.
    auto pv = boost::json::parse(std::string(R"({"spec":{"capacity":{"storage":")") + c.storage + "\"}}}");
    EXPECT_EQ(convertPersistentVolume(pv, kNow).capacity, c.capacity) << c.storage;
  }
}

// Either annotation is enough on its own, and "false" in one does not cancel "true" in the other,
// whichever of the two holds it. The text is compared unchanged, so other letter case or a leading
// space makes the class no default.
TEST_F(StorageRows, StorageClassDefaultAnnotationMustBeExactlyTrue) {
  constexpr const char* ga = "storageclass.kubernetes.io/is-default-class";
  constexpr const char* beta = "storageclass.beta.kubernetes.io/is-default-class";
  struct Case {
    std::string annotations;
    bool isDefault;
  } cases[] = {
      {"{}", false},
      {std::string(R"({")") + ga + R"(":"true"})", true},
      {std::string(R"({")") + beta + R"(":"true"})", true},
      {std::string(R"({")") + ga + R"(":"false",")" + beta + R"(":"true"})", true},
      {std::string(R"({")") + ga + R"(":"true",")" + beta + R"(":"false"})", true},
      {std::string(R"({")") + ga + R"(":"True"})", false},
      {std::string(R"({")") + beta + R"(":"TRUE"})", false},
      {std::string(R"({")") + ga + R"(":" true"})", false},
  };
  for (const auto& c : cases) {
    auto sc = boost::json::parse(R"({"metadata":{"name":"s","annotations":)" + c.annotations + "}}");
    EXPECT_EQ(convertStorageClass(sc, kNow).isDefault, c.isDefault) << c.annotations;
  }
}

// The first object leaves out each optional member, so the defaults show and both flags are
// written even though false. The second sets them all, which proves that given values win over the
// defaults, and its annotation stays in the row beside the flag derived from it.
TEST_F(StorageRows, StorageClassDefaultsAndWireForm) {
  EXPECT_EQ(sc_row(R"({"metadata":{"name":"plain","creationTimestamp":"2026-12-14T10:00:00Z"},
                       "provisioner":"example.com/disk"})"),
            R"({"name":"plain","provisioner":"example.com/disk","reclaimPolicy":"Delete",)"
            R"("volumeBindingMode":"Immediate","allowVolumeExpansion":false,"default":false,"age":"1d",)"
            R"("creationTimestamp":"2026-12-14T10:00:00Z"})");
  EXPECT_EQ(sc_row(R"({"metadata":{"name":"fast","labels":{"a":"b"},
                       "annotations":{"storageclass.kubernetes.io/is-default-class":"true"}},
                       "provisioner":"p","reclaimPolicy":"Retain","volumeBindingMode":"WaitForFirstConsumer",
                       "allowVolumeExpansion":true})"),
            R"({"name":"fast","provisioner":"p","reclaimPolicy":"Retain","volumeBindingMode":"WaitForFirstConsumer",)"
            R"("allowVolumeExpansion":true,"default":true,"age":"106751d","creationTimestamp":"",)"
            R"("labels":{"a":"b"},"annotations":{"storageclass.kubernetes.io/is-default-class":"true"}})");
}

}  // namespace
}  // namespace lumavane::cluster::storage

#include "capture/viewer_parts.h"

#include <exception>

#include "capture/encode_pool.h"
#include "capture/part_job.h"
#include "platform/errors.h"

namespace qv {

TImageParts CutParts(const TBitmap& AImage, const TRegion& AArea, const TPartSettings& ASettings,
                     TEncodePool& APool, TPartMemo& AMemo) {
  if (ASettings.UseJpeg && (ASettings.JpgQuality < 1 || ASettings.JpgQuality > 100))
    throw ERangeError();
  struct TJob {
    std::unique_ptr<TPartJob> Part;
    std::shared_ptr<TEncodeJob> Handle;
  };
  std::vector<TJob> jobs;
  const TRect whole{0, 0, AImage.Width(), AImage.Height()};
  for (const TRect& rect : AArea.Rects()) {
    const TRect r = IntersectRect(rect, whole);
    if (r.IsEmpty()) continue;
    TJob job{std::make_unique<TPartJob>(r, ASettings, AMemo), nullptr};
    TPartJob* run = job.Part.get();
    if (!run->TakeFromMemo(AImage)) job.Handle = APool.Submit([run, &AImage] { run->Run(AImage); });
    jobs.push_back(std::move(job));
  }
  TImageParts parts;
  std::exception_ptr error;
  for (TJob& job : jobs) {
    // Every job is waited for before anything is raised: they read AImage.
    if (job.Handle) job.Handle->Wait();
    if (job.Part->Error() && !error) error = job.Part->Error();
    if (job.Part->Part()) parts.push_back(std::move(job.Part->Part()));
  }
  if (error) std::rethrow_exception(error);
  return parts;
}

}  // namespace qv

with reviews as (
    select * from __source('app_store', 'reviews')
),
sentiment as (
    select * from __ref('ml_review_sentiment')
)

select
    r.review_id,
    r.app_version,
    r.rating,
    r.territory,
    date(r.submitted_at) as review_date,
    s.sentiment_score,
    s.sentiment_label,
    array_length(regexp_extract_all(lower(r.body), r'\b(crash|bug|freeze)\w*')) as bug_mentions,
    r.rating <= 2 and s.sentiment_score < -0.5 as is_strongly_negative,
    avg(r.rating) over (partition by r.app_version) as version_avg_rating,
    count(*) over (partition by r.app_version) as version_review_count
from reviews r
left join sentiment s using (review_id)
where r.submitted_at >= timestamp_sub(current_timestamp(), interval 180 day)

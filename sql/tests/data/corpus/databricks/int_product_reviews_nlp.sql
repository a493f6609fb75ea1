with reviews as (
    select * from __ref('stg_reviews__product_reviews')
)

select
    review_id,
    product_id,
    rating,
    lower(regexp_replace(body, '[^a-zA-Z ]', '')) as clean_body,
    size(split(body, ' ')) as word_count,
    filter(split(lower(body), ' '), w -> length(w) > 3 and not array_contains(array('this', 'that', 'with', 'have'), w)) as keywords,
    case when rating >= 4 then 'positive' when rating = 3 then 'neutral' else 'negative' end as rating_sentiment,
    body rlike '(?i)(refund|broken|late)' as mentions_problem,
    row_number() over (partition by product_id order by helpful_votes desc, submitted_at desc) as helpfulness_rank
from reviews
where body is not null and length(body) > 10

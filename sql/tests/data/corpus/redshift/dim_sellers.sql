with sellers as (
    select * from __ref('stg_marketplace__sellers')
),
listings as (
    select * from __ref('stg_marketplace__listings')
),
reviews as (
    select * from __ref('stg_marketplace__reviews')
)

select
    s.seller_id,
    nvl(s.display_name, s.legal_name) as seller_name,
    nvl2(s.verified_at, 'verified', 'unverified') as verification_status,
    decode(s.tier, 1, 'bronze', 2, 'silver', 3, 'gold', 'unknown') as tier_name,
    l.active_listings,
    l.categories,
    r.review_count,
    r.median_rating,
    datediff(day, s.created_at, getdate()) as tenure_days,
    split_part(s.email, '@', 2) as email_domain,
    regexp_substr(s.phone, '[0-9]{3}') as area_code,
    charindex('LLC', upper(s.legal_name)) > 0 as is_llc
from sellers s
left join (
    select
        seller_id,
        count(*) as active_listings,
        listagg(distinct category, ',') within group (order by category) as categories
    from listings
    where status = 'active'
    group by seller_id
) l on l.seller_id = s.seller_id
left join (
    select seller_id, count(*) as review_count, median(rating) as median_rating
    from reviews
    group by seller_id
) r on r.seller_id = s.seller_id

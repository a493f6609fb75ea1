with listings as (
    select * from __ref('stg_lake__listings')
),
inquiries as (
    select * from __ref('stg_lake__inquiries')
),
transactions as (
    select * from __ref('stg_lake__transactions')
),
categories as (
    select * from __ref('dim_categories')
),
regions as (
    select * from __ref('dim_regions')
),

listing_outcomes as (
    select
        l.listing_id,
        l.category_id,
        l.region_id,
        l.listed_at,
        l.asking_price,
        min(i.created_at) as first_inquiry_at,
        count(i.inquiry_id) as inquiries,
        min(t.completed_at) as sold_at,
        max(t.final_price) as final_price
    from listings l
    left join inquiries i
        on i.listing_id = l.listing_id
        and i.created_at >= l.listed_at
    left join transactions t
        on t.listing_id = l.listing_id
        and t.status = 'completed'
    where l.listed_at >= date_add('day', -180, current_date)
    group by l.listing_id, l.category_id, l.region_id, l.listed_at, l.asking_price
),

scored as (
    select
        lo.*,
        date_diff('hour', lo.listed_at, lo.first_inquiry_at) as hours_to_first_inquiry,
        date_diff('day', lo.listed_at, lo.sold_at) as days_to_sell,
        lo.sold_at is not null and lo.sold_at <= lo.listed_at + interval '30' day as sold_within_30d,
        cast(lo.final_price as double) / nullif(lo.asking_price, 0) as price_realisation
    from listing_outcomes lo
)

select
    date_trunc('week', s.listed_at) as listing_week,
    c.category_name,
    r.region_name,
    count(*) as listings,
    count_if(s.inquiries > 0) as listings_with_inquiry,
    count_if(s.sold_within_30d) as sold_within_30d,
    cast(count_if(s.sold_within_30d) as double) / count(*) as liquidity_30d,
    approx_percentile(s.hours_to_first_inquiry, 0.5) as median_hours_to_first_inquiry,
    approx_percentile(s.days_to_sell, 0.5) as median_days_to_sell,
    avg(s.price_realisation) as avg_price_realisation,
    sum(s.final_price) as gmv,
    rank() over (partition by date_trunc('week', s.listed_at) order by cast(count_if(s.sold_within_30d) as double) / count(*) desc) as liquidity_rank,
    avg(cast(count_if(s.sold_within_30d) as double) / count(*)) over (
        partition by c.category_name, r.region_name
        order by date_trunc('week', s.listed_at)
        rows between 3 preceding and current row
    ) as liquidity_4w_avg
from scored s
join categories c on c.category_id = s.category_id
join regions r on r.region_id = s.region_id
group by 1, 2, 3
